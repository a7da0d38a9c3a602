#pragma once

#include <QMessageBox>
#include <QString>

class QAction;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class ListBox;
class SortedList;
class QMenu;
class QPushButton;
class QSlider;
class QTimer;
class QWidget;
class CommonDialog;
class MediaControl;
class Prompter;
class SpinButton;

// What the subsystems see of the main window: its controls, the state it shares, and the few
// procedures that one subsystem calls in another (the window forwards them to their owners).
// The window (frmLyrette) creates the controls; every pointer is set before any subsystem runs.
// GUI thread only.
class MainForm
{
public:
    virtual ~MainForm() = default;

    // The window itself.
    QWidget *form = nullptr;

    QLabel *lblFiles = nullptr;
    QLabel *lblPath = nullptr;
    ListBox *lstFiles = nullptr;
    SortedList *lstSort = nullptr; // invisible, kept sorted: Sort's scratch list
    QLabel *lblTotal = nullptr;
    QSlider *sld1 = nullptr;        // 0..50
    QLineEdit *txtPosition = nullptr;
    QLineEdit *txtLength = nullptr;
    QLabel *lblSongsPlayed = nullptr;
    QLineEdit *txtSongsPlayed = nullptr;
    QPushButton *cmdAddFiles = nullptr;
    QFrame *frmControls = nullptr;
    QPushButton *cmdPrev = nullptr;
    MediaControl *mmc1 = nullptr;
    QPushButton *cmdNext = nullptr;
    QCheckBox *chkContinuous = nullptr;
    QCheckBox *chkRandom = nullptr;
    QCheckBox *chkResume = nullptr;
    QCheckBox *chkMinimized = nullptr;
    QLabel *lblDelayBetweenSongs = nullptr;
    QFrame *frmDelay = nullptr;
    QLineEdit *txtDelay = nullptr;  // whole seconds, "0" to "60"
    SpinButton *spbDelay = nullptr;
    QLabel *lblDelaySeconds = nullptr;
    QTimer *tmrBadFile = nullptr;   // one tick (Ticks::tickMs()), disabled when idle
    CommonDialog *cdl1 = nullptr;

    QMenu *mnuFile = nullptr;
    QAction *mnuNew = nullptr;
    QAction *mnuOpen = nullptr;
    QAction *mnuSave = nullptr;
    QAction *mnuAddFiles = nullptr;
    QAction *mnuInsert = nullptr;
    QAction *mnuExit = nullptr;
    QMenu *mnuEdit = nullptr;
    QAction *mnuCut = nullptr;
    QAction *mnuCopy = nullptr;
    QAction *mnuPasteInsert = nullptr;
    QAction *mnuPasteAdd = nullptr;
    QAction *mnuDel = nullptr;
    QMenu *mnuTools = nullptr;
    QAction *mnuSort = nullptr;
    QAction *mnuFileScan = nullptr;
    QMenu *mnuPopup = nullptr;      // the list's context menu, never in the menu bar
    QAction *mnuPopupCut = nullptr;
    QAction *mnuPopupCopy = nullptr;
    QAction *mnuPopupPasteInsert = nullptr;
    QAction *mnuPopupDel = nullptr;
    QMenu *mnuHelpPulldown = nullptr;
    QAction *mnuHelp = nullptr;
    QAction *mnuAbout = nullptr;

    // Shared window state, set at load.
    QString SettingsPath;
    QString ResumePath;
    bool InsertMode = false;
    bool SliderFollows = true;
    bool LoadingResume = false;
    // Unload went through: waits still running below it (the start-up watch, the countdown,
    // a scan) must start nothing more, and the resume file is not rewritten.
    bool Unloaded = false;
    bool FirstPlay = true;
    qint16 BadFileTicks = 0;
    QString ShownLength;
    qint16 ShownSlider = 0;
    int ShownTotal = 0; // entries; a list may hold more than 32767

    // Shows every message box and question (a test replaces it).
    Prompter *prompter = nullptr;

    // The selection index of lstFiles, -1 when nothing is selected.
    int ListIndex() const;
    // Selects `index` as the program does: a valid index runs the selection handler even when it
    // is the index already selected; -1 clears the selection and runs nothing.
    void SetListIndex(int index);
    int ListCount() const;
    QString ListItem(int index) const;

    // Appends `itemStr`, or inserts it at the selection under InsertMode; selecting the first
    // entry of a list without a selection plays it. Sets ListChanged.
    void AddListItem(const QString &itemStr);

    // A message box titled "Lyrette" through the prompter.
    QMessageBox::StandardButton MsgBox(const QString &text, QMessageBox::Icon icon,
                                       QMessageBox::StandardButtons buttons = QMessageBox::Ok);

    // Procedures that live in other subsystems.
    virtual void SelectionHandler() = 0;          // lstFiles click: play the selected entry
    virtual void PlayNextItem(bool doDelay) = 0;  // select the next song
    virtual void ResumeUpdate() = 0;              // rewrite the resume file when the option is on
};
