#pragma once

#include <QDialog>

// The About box.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    // The About command: centres the box on the screen and shows it modally.
    static void Show(QWidget *parent);
};

// The Help command's viewer: shows `helpFile` at its contents page (helpCommand 3).
void ShowHelpWindow(QWidget *parent, const QString &helpFile, int helpCommand);

// The program's own help file.
QString HelpFilePath();
