#pragma once

class MainForm;

// Resume at Startup: LyrtRes.dat at ResumePath keeps the list, the selection and the two play
// options from one run to the next.
class Resume
{
public:
    explicit Resume(MainForm &form);

    void ResumeUpdate();
    void ResumeStartup();
    void DeleteResumeFile();
    void chkResumeClick();

private:
    MainForm &m_form;
};
