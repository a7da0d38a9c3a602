#pragma once

#include <QDialog>
#include <QLabel>

class QPushButton;

// A label that reports a click of the left button released over it.
class ClickableLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

signals:
    void clicked();

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;
};

// The About box: the program's name and credits, and a hidden picture of Tibbet that a click on
// her name shows.
class frmAbout : public QDialog
{
    Q_OBJECT
public:
    explicit frmAbout(QWidget *parent = nullptr);

    // The About command: centres the box on the screen and shows it modally.
    static void Show(QWidget *parent);

    // The top-left corner, in twips, that centres a box of `box` twips on a screen of `screen`
    // twips: each half taken as a whole number of twips.
    static QPoint CentredTopLeft(const QSize &screen, const QSize &box);
    // Moves the box to the centre of its screen.
    void CentreOnScreen();

    QLabel *lbl1 = nullptr;
    ClickableLabel *Label1 = nullptr;
    QLabel *picTibbet = nullptr;
    QPushButton *cmdOK = nullptr;
    QList<QLabel *> credits; // lbl2 .. lbl9

private:
    void Label1Click();
    void cmdOKClick();
};

// The Help command's viewer: shows `helpFile` at its contents page (helpCommand 3) in the
// program's help window, opening it or bringing the open one forward.
void ShowHelpWindow(QWidget *parent, const QString &helpFile, int helpCommand);

// The program's own help file.
QString HelpFilePath();
