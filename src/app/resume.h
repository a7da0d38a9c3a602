#pragma once

#include <QString>

class MainForm;

// Resume at Startup: LyrtRes.dat at ResumePath keeps the list, the selection and the two play
// options from one run to the next. Three header lines ("[Index]n", "[Continuous]0|1",
// "[Random]0|1"), then one playlist entry per line. GUI thread only.
class Resume
{
public:
    explicit Resume(MainForm &form);

    // With chkResume checked, rewrites the whole file. A file that cannot be written leaves the
    // list as it is; the first such failure of the run is shown with the path and the reason.
    void ResumeUpdate();

    // At start-up: a file with at least one entry after its header fills the list (the first
    // entry plays at once), selects the stored entry, restores the play options and checks
    // chkResume. An invalid entry line stops the loading with a message; what came before stays.
    void ResumeStartup();

    // False after a rewrite that failed, until one succeeds.
    bool LastWriteSucceeded() const { return m_lastWriteSucceeded; }

    // Removes the file; one that is already gone is no error.
    void DeleteResumeFile();

    // chkResume was checked or unchecked (by the user or the program).
    void chkResumeClick();

    // A header line's value: the text after its first "]" (the tag itself is not checked), at
    // most six characters, as an integer; 0 when that is not a number.
    static int HeaderValue(const QString &line);

    static QString ResumeNotice();

private:
    void showFileProblem(const QString &what, const QString &reason);

    MainForm &m_form;
    bool m_writeFailureShown = false;
    bool m_lastWriteSucceeded = true;
};
