#include "playlist/listfiles.h"

#include "playlist/mainform.h"

ListFiles::ListFiles(MainForm &form) : m_form(form) {}

// Hooks: filled by the list-file work.
void ListFiles::New() {}
void ListFiles::Open() {}
void ListFiles::Save() {}
bool ListFiles::SaveFileList() { return false; }
bool ListFiles::ConfirmDiscard() { return true; }
