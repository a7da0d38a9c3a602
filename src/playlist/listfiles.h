#pragma once

class MainForm;

// New, Open List and Save List, and the "Save changes?" question.
class ListFiles
{
public:
    explicit ListFiles(MainForm &form);

    void New();
    void Open();
    void Save();
    // Shows the save dialog and writes the list; true when written.
    bool SaveFileList();
    // True when the caller may replace or drop the list.
    bool ConfirmDiscard();

private:
    MainForm &m_form;
};
