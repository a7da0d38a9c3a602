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

    // The About command: centres the box on the screen and shows it, modal for the whole
    // program, without an event loop of its own; returns at once. The box deletes itself when
    // it closes.
    static frmAbout *Show(QWidget *parent);

    // The top-left corner, in twips, that centres a box of `box` twips on a screen of `screen`
    // twips: each half taken as a whole number of twips.
    static QPoint CentredTopLeft(const QSize &screen, const QSize &box);
    // Where the frame's top-left corner goes (in pixels) so that a box of `client` pixels within
    // a window frame of `frame` stands, frame and all, in the middle of `screen`.
    static QPoint CentredPosition(const QRect &screen, const QSize &client, const QMargins &frame);
    // Moves the box, frame and all, to the centre of its screen. The frame's size comes from the
    // window system once the box is shown; before that the main window's frame stands in for
    // it, and when the real one turns out otherwise the box is centred again.
    void CentreOnScreen();

    QLabel *lbl1 = nullptr;
    ClickableLabel *Label1 = nullptr;
    QLabel *picTibbet = nullptr;
    QPushButton *cmdOK = nullptr;
    QList<QLabel *> credits; // lbl2 .. lbl9

protected:
    void showEvent(QShowEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void Label1Click();
    void cmdOKClick();
    // The frame the window system gives the box, or the best guess before it is shown.
    QMargins frameMargins() const;
    void followFrame();

    bool m_centred = false;    // CentreOnScreen placed the box...
    QMargins m_centredFor;     // ...for a frame of these margins
};

// Lets `caption` show its whole text: it grows to the right into free room (never onto a control
// beside it, never past its window) and down likewise; where even that is too little, as with
// an unusually wide font, its font gets smaller until the text fits.
void FitCaption(QLabel *caption);

// The Help command's viewer: shows `helpFile` at its contents page (helpCommand 3) in the
// program's help window, opening it or bringing the open one forward.
void ShowHelpWindow(QWidget *parent, const QString &helpFile, int helpCommand);

// The program's own help file.
QString HelpFilePath();
