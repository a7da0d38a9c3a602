#include "app/resume.h"

#include "playlist/mainform.h"

Resume::Resume(MainForm &form) : m_form(form) {}

// Hooks: filled by the resume work.
void Resume::ResumeUpdate() {}
void Resume::ResumeStartup() {}
void Resume::DeleteResumeFile() {}
void Resume::chkResumeClick() {}
