#pragma once

#include <QDialog>

class MainForm;

// "Select Directory To Scan": adds every matching file of a directory (and its subdirectories).
class frmDirList : public QDialog
{
    Q_OBJECT
public:
    explicit frmDirList(MainForm &form, QWidget *parent = nullptr);

    // The File Scan command: shows the dialog modally.
    static void Show(MainForm &form);

private:
    MainForm &m_form;
};
