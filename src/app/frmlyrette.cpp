#include "app/frmlyrette.h"

#include "about/frmabout.h"
#include "adding/frmdirlist.h"
#include "platform/commondialog.h"
#include "platform/listbox.h"
#include "platform/media/mediacontrol.h"
#include "platform/seekslider.h"
#include "platform/spinbutton.h"
#include "platform/ticks.h"
#include "platform/twips.h"
#include "playlist/modplaylist.h"
#include "playlist/sortedlist.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QStandardPaths>
#include <QTimer>

namespace {

// The classic colours, given as 0xBBGGRR.
QColor vbColor(unsigned bgr) { return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff); }

const QColor kGrey = vbColor(0xC0C0C0);
const QColor kDarkGrey = vbColor(0x404040);
const QColor kGreen = vbColor(0x00C000);

QFont fixedFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true); // the 20-column name field must line up
    return font;
}

} // namespace

frmLyrette::frmLyrette(QWidget *parent)
    : QMainWindow(parent),
      m_player(*this),
      m_sequencing(*this),
      m_statusDisplay(*this),
      m_editing(*this),
      m_listFiles(*this),
      m_addSongs(*this),
      m_settings(*this),
      m_resume(*this)
{
    form = this;
    prompter = &m_messageBoxes;
    setObjectName(QStringLiteral("frmLyrette"));
    setWindowTitle(QStringLiteral("MIDI Lyrette"));
    // Fixed single border: minimize, no maximize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    createControls();
    createMenus();
    connectCommands();
    setFixedSize(sizeHint());
    move(Twips::toPixels(465), Twips::toPixels(960));
}

frmLyrette::~frmLyrette() = default;

void frmLyrette::createControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(Twips::toPixels(7860), Twips::toPixels(4950));
    client->setAutoFillBackground(true);
    QPalette palette = client->palette();
    palette.setColor(QPalette::Window, kGrey);
    client->setPalette(palette);
    // The layout was designed for an 8.25 pt system font; a larger one would cut the captions.
    QFont uiFont = QApplication::font();
    uiFont.setPointSizeF(8.25);
    client->setFont(uiFont);
    setCentralWidget(client);

    lblFiles = Twips::place(new QLabel(QStringLiteral("Files"), client), "lblFiles", 195, 120, 375, 255);
    lblPath = Twips::place(new QLabel(QStringLiteral("Path"), client), "lblPath", 2580, 120, 375, 255);

    lstFiles = Twips::place(new ListBox(client), "lstFiles", 120, 360, 7575, 1860);
    lstFiles->setFont(fixedFont());
    QPalette white = lstFiles->palette();
    white.setColor(QPalette::Base, Qt::white);
    lstFiles->setPalette(white);

    lstSort = Twips::place(new SortedList(client), "lstSort", 7080, 120, 615, 255);
    lstSort->setVisible(false);

    lblTotal = Twips::place(new QLabel(QStringLiteral("Total: "), client), "lblTotal", 120, 2280, 1215, 255);
    sld1 = Twips::place(new SeekSlider(client), "sld1", 120, 2565, 5775, 255);
    sld1->setRange(0, 50);

    auto display = [&](const char *name, int left, int top) {
        auto *field = Twips::place(new QLineEdit(client), name, left, top, 855, 285);
        field->setReadOnly(true);
        field->setFont(fixedFont());
        QPalette p = field->palette();
        p.setColor(QPalette::Base, kDarkGrey);
        p.setColor(QPalette::Text, kGreen);
        field->setPalette(p);
        field->installEventFilter(this);
        return field;
    };
    txtPosition = display("txtPosition", 6000, 2520);
    txtLength = display("txtLength", 6840, 2520);
    lblSongsPlayed = Twips::place(new QLabel(QStringLiteral("Songs Played:"), client), "lblSongsPlayed",
                           5670, 2910, 1095, 255);
    txtSongsPlayed = display("txtSongsPlayed", 6840, 2880);
    txtSongsPlayed->setText(QStringLiteral("     0"));

    cmdAddFiles = Twips::place(new QPushButton(QStringLiteral("Add Songs"), client), "cmdAddFiles", 240,
                        2880, 1155, 495);
    QFont bold = cmdAddFiles->font();
    bold.setBold(true);
    cmdAddFiles->setFont(bold);
    QPalette black = cmdAddFiles->palette();
    black.setColor(QPalette::ButtonText, Qt::black);
    cmdAddFiles->setPalette(black);

    frmControls = Twips::place(new QFrame(client), "frmControls", 2400, 3240, 2895, 735);
    frmControls->setFrameShape(QFrame::Box);
    cmdPrev = Twips::place(new QPushButton(QStringLiteral("&Prev"), frmControls), "cmdPrev", 150, 240, 495, 375);
    mmc1 = Twips::place(new MediaControl(frmControls), "mmc1", 840, 255, 1200, 330);
    cmdNext = Twips::place(new QPushButton(QStringLiteral("&Next"), frmControls), "cmdNext", 2265, 240, 495, 375);

    chkContinuous = Twips::place(new QCheckBox(QStringLiteral("Continuous Play"), client), "chkContinuous",
                          120, 3600, 1455, 375);
    chkRandom = Twips::place(new QCheckBox(QStringLiteral("Random Play"), client), "chkRandom", 120, 3960,
                      1455, 255);
    chkResume = Twips::place(new QCheckBox(QStringLiteral("Resume at Startup"), client), "chkResume", 120,
                      4275, 1695, 255);
    chkMinimized = Twips::place(new QCheckBox(QStringLiteral("Startup Minimized"), client), "chkMinimized",
                         120, 4590, 1575, 255);

    lblDelayBetweenSongs = Twips::place(new QLabel(QStringLiteral("Delay Between Songs:"), client),
                                 "lblDelayBetweenSongs", 5640, 3840, 1695, 255);
    frmDelay = Twips::place(new QFrame(client), "frmDelay", 6240, 4080, 1455, 495);
    frmDelay->setFrameShape(QFrame::Box);
    txtDelay = Twips::place(new QLineEdit(QStringLiteral("0"), frmDelay), "txtDelay", 45, 150, 345, 285);
    txtDelay->setReadOnly(true);
    txtDelay->setMaxLength(2);
    QPalette grey = txtDelay->palette();
    grey.setColor(QPalette::Base, kGrey);
    txtDelay->setPalette(grey);
    txtDelay->installEventFilter(this);
    spbDelay = Twips::place(new SpinButton(frmDelay), "spbDelay", 420, 120, 255, 345);
    lblDelaySeconds = Twips::place(new QLabel(QStringLiteral("Seconds"), frmDelay), "lblDelaySeconds", 705,
                            195, 675, 255);

    Twips::fitCaption(lblSongsPlayed, true); // txtSongsPlayed follows it closely
    for (QLabel *label : client->findChildren<QLabel *>())
        Twips::fitCaption(label);
    for (QCheckBox *box : client->findChildren<QCheckBox *>())
        Twips::fitCaption(box);

    tmrBadFile = new QTimer(this);
    tmrBadFile->setObjectName(QStringLiteral("tmrBadFile"));
    tmrBadFile->setInterval(Ticks::tickMs());

    cdl1 = new CommonDialog(this);

    // The song list comes first in the tab order and has the focus when the window opens.
    QWidget::setTabOrder(lstFiles, txtPosition);
    lstFiles->setFocus();
}

void frmLyrette::createMenus()
{
    auto item = [this](QMenu *menu, const char *name, const QString &caption,
                       const QKeySequence &shortcut = QKeySequence()) {
        QAction *action = menu->addAction(caption);
        action->setObjectName(QLatin1String(name));
        action->setShortcut(shortcut);
        return action;
    };
    auto separator = [](QMenu *menu, const char *name) {
        menu->addSeparator()->setObjectName(QLatin1String(name));
    };
    auto menu = [this](const char *name, const QString &caption) {
        QMenu *m = menuBar()->addMenu(caption);
        m->setObjectName(QLatin1String(name));
        return m;
    };

    mnuFile = menu("mnuFile", QStringLiteral("&File"));
    mnuNew = item(mnuFile, "mnuNew", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    mnuOpen = item(mnuFile, "mnuOpen", QStringLiteral("&Open List..."), QKeySequence(Qt::CTRL | Qt::Key_O));
    mnuSave = item(mnuFile, "mnuSave", QStringLiteral("&Save List..."), QKeySequence(Qt::CTRL | Qt::Key_S));
    separator(mnuFile, "mnuSep1");
    mnuAddFiles = item(mnuFile, "mnuAddFiles", QStringLiteral("Add Songs..."),
                       QKeySequence(Qt::CTRL | Qt::Key_A));
    mnuInsert = item(mnuFile, "mnuInsert", QStringLiteral("Insert Songs..."),
                     QKeySequence(Qt::CTRL | Qt::Key_Insert));
    separator(mnuFile, "mnuSep2");
    mnuExit = item(mnuFile, "mnuExit", QStringLiteral("E&xit"));

    mnuEdit = menu("mnuEdit", QStringLiteral("&Edit"));
    mnuCut = item(mnuEdit, "mnuCut", QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
    mnuCopy = item(mnuEdit, "mnuCopy", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    mnuPasteInsert = item(mnuEdit, "mnuPasteInsert", QStringLiteral("&Paste Insert"),
                          QKeySequence(Qt::CTRL | Qt::Key_V));
    mnuPasteAdd = item(mnuEdit, "mnuPasteAdd", QStringLiteral("Paste &Add"));
    mnuDel = item(mnuEdit, "mnuDel", QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete));

    mnuTools = menu("mnuTools", QStringLiteral("&Tools"));
    mnuSort = item(mnuTools, "mnuSort", QStringLiteral("&Sort"));
    mnuFileScan = item(mnuTools, "mnuFileScan", QStringLiteral("&File Scan"));

    // The list's context menu: a menu of the window that never shows in the menu bar.
    mnuPopup = new QMenu(QStringLiteral("mnuPopup"), this);
    mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    mnuPopupCut = item(mnuPopup, "mnuPopupCut", QStringLiteral("Cu&t"));
    mnuPopupCopy = item(mnuPopup, "mnuPopupCopy", QStringLiteral("&Copy"));
    mnuPopupPasteInsert = item(mnuPopup, "mnuPopupPasteInsert", QStringLiteral("&Paste Insert"));
    mnuPopupDel = item(mnuPopup, "mnuPopupDel", QStringLiteral("&Delete"));

    mnuHelpPulldown = menu("mnuHelpPulldown", QStringLiteral("&Help"));
    mnuHelp = item(mnuHelpPulldown, "mnuHelp", QStringLiteral("Help"));
    mnuAbout = item(mnuHelpPulldown, "mnuAbout", QStringLiteral("About"));
}

void frmLyrette::connectCommands()
{
    connect(lstFiles, &ListBox::Click, this, [this] { SelectionHandler(); });
    connect(tmrBadFile, &QTimer::timeout, this, [this] { m_player.tmrBadFileTimer(); });

    connect(mnuNew, &QAction::triggered, this, [this] { m_listFiles.New(); });
    connect(mnuOpen, &QAction::triggered, this, [this] { m_listFiles.Open(); });
    connect(mnuSave, &QAction::triggered, this, [this] { m_listFiles.Save(); });
    connect(mnuAddFiles, &QAction::triggered, this, [this] { m_addSongs.AddSongsClick(); });
    connect(cmdAddFiles, &QPushButton::clicked, this, [this] { m_addSongs.AddSongsClick(); });
    connect(mnuInsert, &QAction::triggered, this, [this] { m_addSongs.InsertSongsClick(); });
    connect(mnuExit, &QAction::triggered, this, &QWidget::close);

    connect(mnuEdit, &QMenu::aboutToShow, this, [this] { m_editing.EditMenuOpening(); });
    connect(mnuEdit, &QMenu::aboutToHide, this, [this] { m_editing.EditMenuClosed(); });
    connect(lstFiles, &ListBox::RightButtonReleased, this,
            [this](const QPoint &globalPos) { m_editing.ListRightButtonUp(globalPos); });
    connect(mnuCut, &QAction::triggered, this, [this] { m_editing.Cut(); });
    connect(mnuCopy, &QAction::triggered, this, [this] { m_editing.Copy(); });
    connect(mnuPasteInsert, &QAction::triggered, this, [this] { m_editing.PasteInsert(); });
    connect(mnuPasteAdd, &QAction::triggered, this, [this] { m_editing.PasteAdd(); });
    connect(mnuDel, &QAction::triggered, this, [this] { m_editing.Delete(); });
    connect(mnuPopupCut, &QAction::triggered, this, [this] { m_editing.Cut(); });
    connect(mnuPopupCopy, &QAction::triggered, this, [this] { m_editing.Copy(); });
    connect(mnuPopupPasteInsert, &QAction::triggered, this, [this] { m_editing.PasteInsert(); });
    connect(mnuPopupDel, &QAction::triggered, this, [this] { m_editing.Delete(); });
    connect(mnuSort, &QAction::triggered, this, [this] { m_editing.Sort(); });
    connect(mnuFileScan, &QAction::triggered, this, [this] {
        auto *d = frmDirList::Show([this](const QStringList &e) { for (const auto &x : e) AddListItem(x); }, this);
        connect(d, &frmDirList::scanEnded, this, [this] { ResumeUpdate(); });
    });

    connect(mnuHelp, &QAction::triggered, this, [this] {
        cdl1->HelpFile = HelpFilePath();
        cdl1->HelpCommand = 3; // contents
        cdl1->ShowHelp();
    });
    connect(cdl1, &CommonDialog::HelpRequested, this,
            [this](const QString &file, int command) { ShowHelpWindow(this, file, command); });
    connect(mnuAbout, &QAction::triggered, this, [this] { frmAbout::Show(this); });

    connect(mmc1, &MediaControl::Done, this, [this](int code) { m_sequencing.OnDone(code); });
    connect(mmc1, &MediaControl::StatusUpdate, this, [this] { m_statusDisplay.OnStatusUpdate(); });
    connect(mmc1, &MediaControl::PlayClick, this, [this](bool &cancel) { m_sequencing.OnPlayClick(cancel); });
    connect(cmdNext, &QPushButton::clicked, this, [this] { m_sequencing.cmdNextClick(); });
    connect(cmdPrev, &QPushButton::clicked, this, [this] { m_sequencing.cmdPrevClick(); });
    connect(spbDelay, &SpinButton::SpinUp, this, [this] { m_sequencing.SpinUp(); });
    connect(spbDelay, &SpinButton::SpinDown, this, [this] { m_sequencing.SpinDown(); });
    connect(chkRandom, &QCheckBox::clicked, this, [this] { m_sequencing.chkRandomClick(); });
    connect(chkContinuous, &QCheckBox::clicked, this, [this] { m_sequencing.chkContinuousClick(); });
    // Any change of the box, the program's too (New unchecks it), runs its reaction; while the
    // resume file loads, LoadingResume keeps the reaction quiet.
    connect(chkResume, &QCheckBox::toggled, this, [this] { m_resume.chkResumeClick(); });
    connect(sld1, &QSlider::sliderPressed, this, [this] { m_statusDisplay.SliderPress(); });
    connect(sld1, &QSlider::sliderReleased, this, [this] { m_statusDisplay.SliderRelease(); });
}

void frmLyrette::Load()
{
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    ListChanged = false;
    InsertMode = false;
    SliderFollows = true;
    LoadingResume = false;
    FirstPlay = true;
    txtSongsPlayed->setText(QStringLiteral("     0"));

    SettingsPath = WindowsDirectory() + QStringLiteral("Lyrette.ini");
    m_settings.GetIni();

    show();
    repaint();
    lstFiles->setFocus();

    // The program's own writable directory; created when the resume file is first written.
    QString dir = QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    ResumePath = dir + QStringLiteral("LyrtRes.dat");
    m_resume.ResumeStartup();
}

void frmLyrette::closeEvent(QCloseEvent *event)
{
    if (Unloaded) {
        event->accept();
        return;
    }
    // The resume file holds the list only when its last rewrite went through; otherwise the
    // changes are asked about as without the option.
    const bool resumeHoldsList = chkResume->isChecked() && m_resume.LastWriteSucceeded();
    if (!resumeHoldsList && !m_listFiles.ConfirmDiscard()) {
        event->ignore();
        return;
    }
    Unloaded = true;
    mmc1->setCommand(QStringLiteral("close"));
    m_settings.UpdateIni();
    event->accept();
    emit Ended();
}

bool frmLyrette::eventFilter(QObject *watched, QEvent *event)
{
    // The read-only fields never keep the caret: the focus goes back to the song list.
    if (event->type() == QEvent::FocusIn
        && (watched == txtPosition || watched == txtLength || watched == txtSongsPlayed
            || watched == txtDelay)) {
        lstFiles->setFocus();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmLyrette::SelectionHandler() { m_player.SelectionHandler(); }

void frmLyrette::PlayNextItem(bool doDelay) { m_sequencing.PlayNextItem(doDelay); }

// After Unload (SetListIndex selects nothing more then) a wait that was still running, such as a
// scan, must not rewrite the resume file either.
void frmLyrette::ResumeUpdate()
{
    if (!Unloaded)
        m_resume.ResumeUpdate();
}
