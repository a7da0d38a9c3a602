#include "app/frmlyrette.h"

#include "about/frmabout.h"
#include "about/helpwindow.h"
#include "adding/frmdirlist.h"
#include "app/soundfontdialog.h"
#include "app/lyricswindow.h"
#include "app/program.h"
#include "platform/commondialog.h"
#include "media/mediaplayer.h"
#include "media/soundfontchoice.h"
#include "media/soundfonthost.h"
#include "platform/seekslider.h"
#include "platform/spinbutton.h"
#include "platform/transportbar.h"
#include "platform/twips.h"
#include "platform/volumeslider.h"
#include "playlist/modplaylist.h"
#include "platform/numbertext.h"
#include "playlist/playlistview.h"
#include "platform/textlines.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QPointer>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QShortcut>
#include <QSlider>
#include <QToolButton>
#include <QStandardPaths>

namespace {

// The classic colours, given as 0xBBGGRR.
QColor vbColor(unsigned bgr) { return QColor(bgr & 0xff, (bgr >> 8) & 0xff, (bgr >> 16) & 0xff); }

const QColor kGrey = vbColor(0xC0C0C0);
const QColor kDarkGrey = vbColor(0x404040);
const QColor kGreen = vbColor(0x00C000);

// The window's own colours, whatever the desktop's palette: the grey window and the white
// list of its design, and the dark text, light buttons and bevels that go with them. A dark
// desktop palette would otherwise paint white text on the white list and the grey. Menus and
// dialogs are not on the client area and follow the desktop.
QPalette classicPalette()
{
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    QPalette palette(/*windowText*/ black, /*button*/ kGrey, /*light*/ white,
                     /*dark*/ vbColor(0x808080), /*mid*/ vbColor(0xA0A0A0), /*text*/ black,
                     /*brightText*/ white, /*base*/ white, /*window*/ kGrey);
    palette.setColor(QPalette::Midlight, vbColor(0xDFDFDF));
    palette.setColor(QPalette::Shadow, black);
    palette.setColor(QPalette::ButtonText, black);
    palette.setColor(QPalette::AlternateBase, vbColor(0xF0F0F0));
    palette.setColor(QPalette::Highlight, vbColor(0x800000)); // navy, as 0xBBGGRR
    palette.setColor(QPalette::HighlightedText, white);
    palette.setColor(QPalette::Link, vbColor(0xFF0000));
    palette.setColor(QPalette::LinkVisited, vbColor(0x800080));
    palette.setColor(QPalette::ToolTipBase, vbColor(0xE1FFFF));
    palette.setColor(QPalette::ToolTipText, black);
    palette.setColor(QPalette::PlaceholderText, vbColor(0x808080));
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        palette.setColor(QPalette::Disabled, role, vbColor(0x808080));
    palette.setColor(QPalette::Disabled, QPalette::Base, kGrey);
    return palette;
}

QFont fixedFont()
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(9);
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true); // the 20-column name field must line up
    return font;
}

} // namespace

frmLyrette::frmLyrette(Program &program, QWidget *parent)
    : QMainWindow(parent),
      m_program(program),
      m_prompter(program.prompter()),
      m_model(program.model()),
      m_player(program.player()),
      m_controller(program.controller()),
      m_options(program.options()),
      m_volume(program.volume()),
      m_dialog(program.dialog()),
      m_editing(program.editing()),
      m_listFiles(program.listFiles()),
      m_addSongs(program.addSongs()),
      m_resume(program.resume()),
      m_preferences(program.preferences())
{
    setObjectName(QStringLiteral("frmLyrette"));
    setWindowTitle(QStringLiteral("MIDI Lyrette"));
    // Fixed single border: minimize, no maximize.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint
                   | Qt::WindowCloseButtonHint);
    m_program.setMessageParent(this);
    createControls();
    m_settings = std::make_unique<Settings>(this, m_txtDelay, m_chkMinimized);
    m_statusDisplay = std::make_unique<StatusDisplay>(
        m_player, m_controller, m_model,
        StatusDisplay::Widgets{m_txtPosition, m_txtLength, m_sld1, m_lblTotal});
    createMenus();
    connectCommands();
    // The listener's SoundFont, loading while the window comes up.
    m_player.setSoundFont(m_preferences.soundFont());
    setFixedSize(sizeHint());
    move(Twips::toPixels(465), Twips::toPixels(960));
}

frmLyrette::~frmLyrette()
{
    // Nothing may start or be written while the window's controls go, and no message is
    // shown over a window that is going; the parts stay, the Program's.
    m_controller.shutdown();
    m_program.setMessageParent(nullptr);
}

void frmLyrette::createControls()
{
    auto *client = new QWidget(this);
    client->setObjectName(QStringLiteral("client"));
    client->setFixedSize(Twips::toPixels(7860), Twips::toPixels(4950));
    client->setAutoFillBackground(true);
    client->setPalette(classicPalette());
    // The layout was designed for an 8.25 pt system font; a larger one would cut the captions.
    QFont uiFont = QApplication::font();
    uiFont.setPointSizeF(8.25);
    client->setFont(uiFont);
    setCentralWidget(client);

    Twips::place(new QLabel(QStringLiteral("Files"), client), "lblFiles", 195, 120, 375, 255);
    Twips::place(new QLabel(QStringLiteral("Path"), client), "lblPath", 2580, 120, 375, 255);

    m_lstFiles = Twips::place(new PlaylistView(&m_model, client), "lstFiles", 120, 360, 7575, 1860);
    m_lstFiles->setFont(fixedFont());
    QPalette white = m_lstFiles->palette();
    white.setColor(QPalette::Base, Qt::white);
    m_lstFiles->setPalette(white);

    m_lblTotal = Twips::place(new QLabel(QStringLiteral("Total: "), client), "lblTotal", 120, 2280,
                              1215, 255);
    m_sld1 = Twips::place(new SeekSlider(client), "sld1", 120, 2565, 5775, 255);
    m_sld1->setRange(0, 50);

    auto display = [&](const char *name, int left, int top) {
        auto *field = Twips::place(new QLineEdit(client), name, left, top, 855, 285);
        field->setReadOnly(true);
        field->setFont(fixedFont());
        // Display only: never in the tab order, and the guard below sends a focus that
        // arrives anyway on to the list.
        field->setFocusPolicy(Qt::NoFocus);
        QPalette p = field->palette();
        p.setColor(QPalette::Base, kDarkGrey);
        p.setColor(QPalette::Text, kGreen);
        field->setPalette(p);
        field->installEventFilter(this);
        return field;
    };
    m_txtPosition = display("txtPosition", 6000, 2520);
    m_txtLength = display("txtLength", 6840, 2520);
    auto *lblSongsPlayed = Twips::place(new QLabel(QStringLiteral("Songs Played:"), client),
                                        "lblSongsPlayed", 5670, 2910, 1095, 255);
    m_txtSongsPlayed = display("txtSongsPlayed", 6840, 2880);
    m_txtSongsPlayed->setText(QStringLiteral("     0"));

    m_cmdAddFiles = Twips::place(new QPushButton(QStringLiteral("Add Songs"), client), "cmdAddFiles",
                                 240, 2880, 1155, 495);
    QFont bold = m_cmdAddFiles->font();
    bold.setBold(true);
    m_cmdAddFiles->setFont(bold);
    QPalette black = m_cmdAddFiles->palette();
    black.setColor(QPalette::ButtonText, Qt::black);
    m_cmdAddFiles->setPalette(black);

    auto *frmControls = Twips::place(new QFrame(client), "frmControls", 2400, 3240, 2895, 735);
    frmControls->setFrameShape(QFrame::Box);
    m_cmdPrev = Twips::place(new QPushButton(QStringLiteral("&Prev"), frmControls), "cmdPrev", 150,
                             240, 495, 375);
    m_mmc1 = Twips::place(new TransportBar(frmControls), "mmc1", 840, 255, 1200, 330);
    m_cmdNext = Twips::place(new QPushButton(QStringLiteral("&Next"), frmControls), "cmdNext", 2265,
                             240, 495, 375);

    m_chkContinuous = Twips::place(new QCheckBox(QStringLiteral("Continuous Play"), client),
                                   "chkContinuous", 120, 3600, 1455, 375);
    m_chkRandom = Twips::place(new QCheckBox(QStringLiteral("Random Play"), client), "chkRandom",
                               120, 3960, 1455, 255);
    m_chkResume = Twips::place(new QCheckBox(QStringLiteral("Resume at Startup"), client),
                               "chkResume", 120, 4275, 1695, 255);
    m_chkMinimized = Twips::place(new QCheckBox(QStringLiteral("Startup Minimized"), client),
                                  "chkMinimized", 120, 4590, 1575, 255);

    Twips::place(new QLabel(QStringLiteral("Delay Between Songs:"), client), "lblDelayBetweenSongs",
                 5640, 3840, 1695, 255);
    auto *frmDelay = Twips::place(new QFrame(client), "frmDelay", 6240, 4080, 1455, 495);
    frmDelay->setFrameShape(QFrame::Box);
    m_txtDelay = Twips::place(new QLineEdit(QStringLiteral("0"), frmDelay), "txtDelay", 45, 150,
                              345, 285);
    m_txtDelay->setReadOnly(true);
    m_txtDelay->setMaxLength(2);
    m_txtDelay->setFocusPolicy(Qt::NoFocus);
    QPalette grey = m_txtDelay->palette();
    grey.setColor(QPalette::Base, kGrey);
    m_txtDelay->setPalette(grey);
    m_txtDelay->installEventFilter(this);
    m_spbDelay = Twips::place(new SpinButton(frmDelay), "spbDelay", 420, 120, 255, 345);
    Twips::place(new QLabel(QStringLiteral("Seconds"), frmDelay), "lblDelaySeconds", 705, 195, 675,
                 255);

    // The volume, in the free band between Add Songs and the songs-played counter, above the
    // transport: no control of the classic layout moves.
    auto *lblVolume = Twips::place(new QLabel(QStringLiteral("Volume"), client), "lblVolume", 1620,
                                   2940, 735, 255);
    lblVolume->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    m_sldVolume = Twips::place(new VolumeSlider(client), "sldVolume", 2400, 2925, 2895, 255);
    m_sldVolume->setToolTip(QStringLiteral("Volume (Ctrl++, Ctrl+-)"));
    m_sldVolume->setAccessibleName(QStringLiteral("Volume"));

    Twips::fitCaption(lblSongsPlayed, true); // txtSongsPlayed follows it closely
    for (QLabel *label : client->findChildren<QLabel *>())
        Twips::fitCaption(label);
    for (QCheckBox *box : client->findChildren<QCheckBox *>())
        Twips::fitCaption(box);

    // The song list comes first in the tab order and has the focus when the window opens; Tab
    // then reaches every control that can take the focus, the transport included.
    QWidget *order[] = {m_lstFiles,    m_chkContinuous,         m_chkRandom,
                        m_chkResume,   m_chkMinimized,          m_cmdAddFiles,
                        m_sld1,        m_sldVolume,             m_cmdPrev,
                        m_mmc1->playButton(),
                        m_mmc1->pauseButton(), m_mmc1->stopButton(), m_cmdNext,
                        m_spbDelay};
    for (size_t i = 0; i + 1 < std::size(order); ++i)
        QWidget::setTabOrder(order[i], order[i + 1]);
    m_lstFiles->setFocus();
}

void frmLyrette::createMenus()
{
    auto item = [](QMenu *menu, const char *name, const QString &caption,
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

    QMenu *file = menu("mnuFile", QStringLiteral("&File"));
    QAction *mnuNew = item(file, "mnuNew", QStringLiteral("&New"), QKeySequence(Qt::CTRL | Qt::Key_N));
    QAction *mnuOpen = item(file, "mnuOpen", QStringLiteral("&Open List..."),
                            QKeySequence(Qt::CTRL | Qt::Key_O));
    QAction *mnuSave = item(file, "mnuSave", QStringLiteral("&Save List..."),
                            QKeySequence(Qt::CTRL | Qt::Key_S));
    separator(file, "mnuSep1");
    QAction *mnuAddFiles = item(file, "mnuAddFiles", QStringLiteral("Add Songs..."),
                                QKeySequence(Qt::CTRL | Qt::Key_A));
    QAction *mnuInsert = item(file, "mnuInsert", QStringLiteral("Insert Songs..."),
                              QKeySequence(Qt::CTRL | Qt::Key_Insert));
    separator(file, "mnuSep2");
    QAction *mnuExit = item(file, "mnuExit", QStringLiteral("E&xit"));

    m_mnuEdit = menu("mnuEdit", QStringLiteral("&Edit"));
    m_edit.cut = item(m_mnuEdit, "mnuCut", QStringLiteral("Cu&t"), QKeySequence(Qt::CTRL | Qt::Key_X));
    m_edit.copy = item(m_mnuEdit, "mnuCopy", QStringLiteral("&Copy"), QKeySequence(Qt::CTRL | Qt::Key_C));
    m_edit.pasteInsert = item(m_mnuEdit, "mnuPasteInsert", QStringLiteral("&Paste Insert"),
                              QKeySequence(Qt::CTRL | Qt::Key_V));
    m_edit.pasteAdd = item(m_mnuEdit, "mnuPasteAdd", QStringLiteral("Paste &Add"));
    m_edit.del = item(m_mnuEdit, "mnuDel", QStringLiteral("&Delete"), QKeySequence(Qt::Key_Delete));

    QMenu *tools = menu("mnuTools", QStringLiteral("&Tools"));
    QAction *mnuSort = item(tools, "mnuSort", QStringLiteral("&Sort"));
    QAction *mnuFileScan = item(tools, "mnuFileScan", QStringLiteral("&File Scan"));
    separator(tools, "mnuToolsSep1");
    QAction *mnuSoundFont = item(tools, "mnuSoundFont", QStringLiteral("S&oundFont..."));
    m_mnuEvenLoudness = item(tools, "mnuEvenLoudness", QStringLiteral("&Even Loudness"));
    connect(item(tools, "mnuLyrics", QStringLiteral("&Lyrics")), &QAction::triggered, this, &frmLyrette::showLyrics);

    // The list's context menu: a menu of the window that never shows in the menu bar.
    m_mnuPopup = new QMenu(QStringLiteral("mnuPopup"), this);
    m_mnuPopup->setObjectName(QStringLiteral("mnuPopup"));
    m_popup.cut = item(m_mnuPopup, "mnuPopupCut", QStringLiteral("Cu&t"));
    m_popup.copy = item(m_mnuPopup, "mnuPopupCopy", QStringLiteral("&Copy"));
    m_popup.pasteInsert = item(m_mnuPopup, "mnuPopupPasteInsert", QStringLiteral("&Paste Insert"));
    m_popup.del = item(m_mnuPopup, "mnuPopupDel", QStringLiteral("&Delete"));

    QMenu *help = menu("mnuHelpPulldown", QStringLiteral("&Help"));
    QAction *mnuHelp = item(help, "mnuHelp", QStringLiteral("Help"));
    QAction *mnuAbout = item(help, "mnuAbout", QStringLiteral("About"));

    connect(mnuNew, &QAction::triggered, this, &frmLyrette::New);
    connect(mnuOpen, &QAction::triggered, &m_listFiles, &ListFiles::Open);
    connect(mnuSave, &QAction::triggered, &m_listFiles, &ListFiles::Save);
    connect(mnuAddFiles, &QAction::triggered, &m_addSongs, &AddSongs::AddSongsClick);
    connect(mnuInsert, &QAction::triggered, &m_addSongs, &AddSongs::InsertSongsClick);
    connect(mnuExit, &QAction::triggered, this, &QWidget::close);
    for (const Actions *actions : {&m_edit, &m_popup}) {
        connect(actions->cut, &QAction::triggered, &m_editing, &Editing::Cut);
        connect(actions->copy, &QAction::triggered, &m_editing, &Editing::Copy);
        connect(actions->pasteInsert, &QAction::triggered, &m_editing, &Editing::PasteInsert);
        connect(actions->del, &QAction::triggered, &m_editing, &Editing::Delete);
    }
    connect(m_edit.pasteAdd, &QAction::triggered, &m_editing, &Editing::PasteAdd);
    connect(m_mnuEdit, &QMenu::aboutToShow, this, &frmLyrette::editMenuOpening);
    connect(m_mnuEdit, &QMenu::aboutToHide, this, &frmLyrette::editMenuClosed);
    connect(mnuSort, &QAction::triggered, &m_editing, &Editing::Sort);
    connect(mnuFileScan, &QAction::triggered, this, &frmLyrette::FileScan);
    connect(mnuSoundFont, &QAction::triggered, this, &frmLyrette::chooseSoundFont);
    m_mnuEvenLoudness->setCheckable(true);
    m_mnuEvenLoudness->setChecked(m_preferences.evenLoudness());
    m_player.setEvenLoudness(m_mnuEvenLoudness->isChecked());
    connect(m_mnuEvenLoudness, &QAction::toggled, this, [this](bool on) {
        m_player.setEvenLoudness(on);
        m_preferences.setEvenLoudness(on);
    });
    connect(mnuHelp, &QAction::triggered, this, &frmLyrette::showHelp);
    connect(mnuAbout, &QAction::triggered, this, [this] { frmAbout::Show(this); });
}

void frmLyrette::connectCommands()
{
    connect(m_lstFiles, &PlaylistView::rightButtonReleased, this, &frmLyrette::showPopup);

    // The playing song's state, shown by the transport's buttons.
    connect(&m_player, &MediaPlayer::stateChanged, m_mmc1, &TransportBar::setState);
    m_mmc1->setState(m_player.state());
    connect(m_mmc1, &TransportBar::playClicked, &m_controller, &PlaybackController::play);
    connect(m_mmc1, &TransportBar::pauseClicked, &m_controller, &PlaybackController::pause);
    connect(m_mmc1, &TransportBar::stopClicked, &m_controller, &PlaybackController::stop);
    connect(m_cmdNext, &QPushButton::clicked, &m_controller, &PlaybackController::next);
    connect(m_cmdPrev, &QPushButton::clicked, &m_controller, &PlaybackController::previous);

    connect(&m_controller, &PlaybackController::captionChanged, this, &QWidget::setWindowTitle);
    connect(&m_controller, &PlaybackController::songsPlayedChanged, this,
            [this](int count) { m_txtSongsPlayed->setText(RightAligned(count)); });
    // Every selection, once handled, is what the resume file points at.
    connect(&m_controller, &PlaybackController::selectionHandled, this, &frmLyrette::resumeUpdate);
    connect(&m_editing, &Editing::listEdited, this, &frmLyrette::resumeUpdate);
    connect(&m_listFiles, &ListFiles::listOpened, this, &frmLyrette::resumeUpdate);
    connect(&m_addSongs, &AddSongs::songsAdded, this, &frmLyrette::resumeUpdate);

    connect(m_cmdAddFiles, &QPushButton::clicked, &m_addSongs, &AddSongs::AddSongsClick);
    connect(m_spbDelay, &SpinButton::SpinUp, this, [this] { spinDelay(+1); });
    connect(m_spbDelay, &SpinButton::SpinDown, this, [this] { spinDelay(-1); });
    connect(m_txtDelay, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_controller.setDelaySeconds(int(NumericValue(text)));
    });

    // The options follow their boxes however they change (the program sets them too), and the
    // boxes the options (MPRIS sets them); the resume file is rewritten for the user's clicks
    // and for a choice made elsewhere.
    m_chkRandom->setChecked(m_options.random());
    m_chkContinuous->setChecked(m_options.continuous());
    connect(m_chkRandom, &QCheckBox::toggled, &m_options, &PlayOptions::setRandom);
    connect(m_chkContinuous, &QCheckBox::toggled, &m_options, &PlayOptions::setContinuous);
    connect(&m_options, &PlayOptions::changed, this, [this] {
        m_chkRandom->setChecked(m_options.random());
        m_chkContinuous->setChecked(m_options.continuous());
    });
    connect(m_chkRandom, &QCheckBox::clicked, this, &frmLyrette::resumeUpdate);
    connect(m_chkContinuous, &QCheckBox::clicked, this, &frmLyrette::resumeUpdate);
    connect(&m_options, &PlayOptions::chosen, this, &frmLyrette::resumeUpdate);
    // Any change of the Resume box, the program's too (New unchecks it), runs its reaction;
    // while the resume file loads, the reaction keeps quiet.
    connect(m_chkResume, &QCheckBox::toggled, this, &frmLyrette::resumeToggled);

    // The slider shows the program's volume and moves it, and follows it when MPRIS moves it.
    m_sldVolume->setValue(m_volume.percent());
    connect(m_sldVolume, &QSlider::valueChanged, &m_volume, &Volume::setPercent);
    connect(&m_volume, &Volume::changed, m_sldVolume, &QSlider::setValue);
    // Not Ctrl+Up and Ctrl+Down: the list moves its cursor with them.
    const struct {
        QKeySequence keys;
        int steps;
    } volumeKeys[] = {
        {QKeySequence(Qt::CTRL | Qt::Key_Plus), +1},
        {QKeySequence(Qt::CTRL | Qt::Key_Equal), +1},
        {QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus)), +1},
        {QKeySequence(Qt::CTRL | Qt::Key_Minus), -1},
        {QKeySequence(QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Minus)), -1},
    };
    for (const auto &key : volumeKeys) {
        auto *shortcut = new QShortcut(key.keys, this);
        const int steps = key.steps;
        connect(shortcut, &QShortcut::activated, this, [this, steps] { changeVolume(steps); });
    }

    connect(&m_dialog, &CommonDialog::HelpRequested, this,
            [this](const QString &file, int command) { ShowHelpWindow(this, file, command); });
}

void frmLyrette::spinDelay(int step)
{
    const qint64 value = NumericValue(m_txtDelay->text());
    if ((step > 0 && value < 60) || (step < 0 && value > 0))
        m_txtDelay->setText(QString::number(value + step));
    m_txtDelay->repaint();
}

void frmLyrette::editMenuOpening()
{
    const bool selected = m_editing.hasSelection();
    const bool pasteable = m_editing.clipboardHoldsEntry();
    m_edit.cut->setEnabled(selected);
    m_edit.copy->setEnabled(selected);
    m_edit.del->setEnabled(selected);
    m_edit.pasteInsert->setEnabled(pasteable);
    m_edit.pasteAdd->setEnabled(pasteable);
}

void frmLyrette::editMenuClosed()
{
    // Every item enabled again, so that the keyboard shortcuts keep reaching the commands,
    // which check the selection and the clipboard themselves.
    for (QAction *item : {m_edit.cut, m_edit.copy, m_edit.del, m_edit.pasteInsert, m_edit.pasteAdd})
        item->setEnabled(true);
}

void frmLyrette::showPopup(const QPoint &globalPos)
{
    const bool selected = m_editing.hasSelection();
    m_popup.cut->setEnabled(selected);
    m_popup.copy->setEnabled(selected);
    m_popup.del->setEnabled(selected);
    m_popup.pasteInsert->setEnabled(m_editing.clipboardHoldsEntry());
    // popup() returns at once: the chosen item's command runs from the event loop.
    m_mnuPopup->popup(globalPos);
}

void frmLyrette::showHelp()
{
    m_dialog.HelpFile = HelpFilePath();
    m_dialog.HelpCommand = 3; // contents
    m_dialog.ShowHelp();
}

void frmLyrette::showLyrics()
{
    if (!m_lyricsWindow)
        m_lyricsWindow = new LyricsWindow(m_player, m_preferences, this);
    m_lyricsWindow->open();
}

int frmLyrette::volumePercent() const { return m_sldVolume->value(); }

void frmLyrette::setVolumePercent(int percent) { m_sldVolume->setValue(percent); }

void frmLyrette::changeVolume(int steps)
{
    m_sldVolume->setValue(m_sldVolume->value() + steps * VolumeSlider::kStep);
}

void frmLyrette::FileScan()
{
    frmDirList *dialog = frmDirList::Show(
        [this](const QStringList &entries) { m_model.addEntries(entries); }, this);
    connect(dialog, &frmDirList::scanEnded, this, &frmLyrette::resumeUpdate);
}

void frmLyrette::chooseSoundFont()
{
    if (m_soundFontDialog) {
        m_soundFontDialog->raise();
        return;
    }
    // The note on a song's own SoundFont only while the song plays on it.
    const QString beside = SoundFontBesideSong(m_player.fileName());
    const QString songFont = m_player.songSoundFont();
    const bool playsBeside = !beside.isEmpty() && !songFont.isEmpty()
                             && QFileInfo(beside).canonicalFilePath()
                                    == QFileInfo(songFont).canonicalFilePath();
    m_soundFontDialog = new SoundFontDialog(m_preferences.soundFont(),
                                            SoundFontHost::defaultSoundFont(),
                                            playsBeside ? beside : QString(), m_dialog, this);
    connect(m_soundFontDialog, &SoundFontDialog::soundFontChosen, this, [this](const QString &path) {
        m_preferences.setSoundFont(path);
        m_player.setSoundFont(path);
    });
    m_soundFontDialog->open();
}

void frmLyrette::uncheckAsUser(QCheckBox *box)
{
    if (!box->isChecked())
        return;
    // A reaction wired to any change of the box (Resume at Startup's) runs here; one wired to
    // the user's click (the play options') does not, so the click is raised as well.
    box->setChecked(false);
    emit box->clicked(false);
}

void frmLyrette::New()
{
    // "Yes" on a long list writes it on a worker: the list empties once the file is in place.
    m_listFiles.DiscardThen([this] { clearList(); });
}

void frmLyrette::clearList()
{
    // Resume first: unchecked, its reaction deletes the resume file, and the two play options'
    // reactions then find nothing to rewrite.
    uncheckAsUser(m_chkResume);
    uncheckAsUser(m_chkContinuous);
    uncheckAsUser(m_chkRandom);
    m_controller.closeSong();
    m_model.clear();
    m_statusDisplay->clear();
    m_model.setModified(false);
}

void frmLyrette::resumeUpdate()
{
    // After Unload nothing is written: a wait still running then changes nothing on disk.
    if (!m_unloaded)
        m_resume.ResumeUpdate();
}

void frmLyrette::resumeToggled(bool checked)
{
    m_resume.setEnabled(checked);
    if (m_loadingResume)
        return; // the resume file is setting the box
    if (!checked) {
        m_resume.DeleteResumeFile();
        return;
    }
    // A long list's file is written while the window goes on answering; the box is on
    // meanwhile.
    QPointer<frmLyrette> self(this);
    m_resume.switchedOnThen([self](bool written) {
        if (!self || written)
            return;
        // The file could not be written: the option stays off, and nothing more is said.
        const QSignalBlocker block(self->m_chkResume);
        self->m_chkResume->setChecked(false);
        self->m_resume.setEnabled(false);
    });
}

void frmLyrette::Load()
{
    QDir::setCurrent(QCoreApplication::applicationDirPath());
    m_model.setModified(false);
    m_txtSongsPlayed->setText(QStringLiteral("     0"));

    m_settings->setPath(WindowsDirectory() + QStringLiteral("Lyrette.ini"));
    m_settings->GetIni();

    show();
    repaint();

    // The program's own writable directory; created when the resume file is first written.
    QString dir = QDir::toNativeSeparators(
        QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation));
    if (!dir.endsWith(QDir::separator()))
        dir += QDir::separator();
    m_resume.setPath(dir + QStringLiteral("LyrtRes.dat"));
    // A run killed while saving leaves its temporary file beside ours; nothing reads it again.
    RemoveStaleTemporaries(m_settings->path());
    RemoveStaleTemporaries(m_resume.path());
    // Open when the program last ended, at its place; the song list keeps the focus.
    if (m_preferences.lyricsOpen()) {
        m_lyricsWindow = new LyricsWindow(m_player, m_preferences, this);
        m_lyricsWindow->open(false);
    }
    // A long resume file is read on a worker while the window is already answering.
    m_resume.readThen([this](std::optional<Resume::Restored> restored) {
        if (m_unloaded)
            return;
        restoreFromResumeFile(std::move(restored));
        m_resumeSettled = true;
        for (const std::function<void()> &then : std::exchange(m_afterResume, {}))
            then();
    });
    m_lstFiles->setFocus();
}

void frmLyrette::whenResumed(std::function<void()> then)
{
    if (m_resumeSettled)
        then();
    else
        m_afterResume.push_back(std::move(then));
}

void frmLyrette::restoreFromResumeFile(std::optional<Resume::Restored> restored)
{
    if (!restored)
        return; // the option stays off
    m_loadingResume = true;
    // The first entry is selected as it goes in, and starts playing.
    const int before = m_model.count();
    m_model.appendEntries(std::move(restored->entries));
    if (restored->invalidLine) {
        m_prompter.show(this, QMessageBox::Warning, ListFiles::InvalidFileMessage, QMessageBox::Ok);
        m_loadingResume = false;
        return;
    }
    // A stored index outside the list selects nothing more: the first entry stays. The first
    // entry itself is not selected again: it is starting already, and a start that failed
    // (and was reported) must not be tried a second time.
    // Entries the user added while a long file was read come first.
    if (restored->index > 0 && before + restored->index < m_model.count())
        selectStoredEntry(before, before + restored->index);
    m_chkContinuous->setChecked(restored->continuous);
    m_chkRandom->setChecked(restored->random);
    m_chkResume->setChecked(true);
    m_loadingResume = false;
}

void frmLyrette::selectStoredEntry(int firstRow, int index)
{
    if (!m_controller.firstStartPending() || m_controller.state() != PlaybackController::State::Starting) {
        m_model.select(index);
        return;
    }
    // The first entry is still starting: its start is watched to the end, and a failure
    // reported, before the stored entry takes its place; else a first entry that cannot start
    // would go unsaid whenever another one was stored. A selection made meanwhile (the user's
    // click) wins.
    const QString first = m_model.entry(firstRow);
    auto *once = new QObject(this);
    connect(&m_controller, &PlaybackController::firstStartSettled, once,
            [this, once, firstRow, index, first] {
                once->deleteLater();
                if (m_unloaded || m_model.currentRow() != firstRow
                    || m_model.entry(firstRow) != first
                    || index >= m_model.count())
                    return;
                m_model.select(index);
            });
}

void frmLyrette::closeEvent(QCloseEvent *event)
{
    if (m_unloaded) {
        event->accept();
        return;
    }
    // The close already waits for its list to be written: it ends (or not) when that is done.
    if (m_closeSaving) {
        event->ignore();
        return;
    }
    if (m_closeWriting) {
        event->ignore();
        return;
    }
    // The resume file's last rewrite: a long list's is waited for from the event loop, and the
    // close starts over once the file is in place.
    if (!m_closeResumeWritten) {
        QPointer<frmLyrette> self(this);
        const bool waiting = m_resume.writeAtCloseThen([self] {
            if (!self)
                return;
            self->m_closeWriting = false;
            self->m_closeResumeWritten = true;
            self->close();
        });
        if (waiting) {
            m_closeWriting = true;
            event->ignore();
            return;
        }
    }
    m_closeResumeWritten = false;
    // The resume file holds the list only when its last rewrite went through; otherwise the
    // changes are asked about as without the option.
    const bool resumeHoldsList = m_chkResume->isChecked() && m_resume.LastWriteSucceeded();
    if (!resumeHoldsList) {
        emit closeQuestionAsked();
        // A long list that "Yes" saves is written on a worker, so that the window goes on
        // answering; the close ends once the file is in place.
        switch (m_listFiles.ConfirmDiscardThen([this](bool saved) { closeSaved(saved); })) {
        case ListFiles::Discard::Allowed:
            break;
        case ListFiles::Discard::Refused:
            event->ignore();
            emit closeCancelled();
            return;
        case ListFiles::Discard::Saving:
            m_closeSaving = true;
            event->ignore();
            return;
        }
    }
    unload();
    event->accept();
    emit Ended();
}

void frmLyrette::closeSaved(bool saved)
{
    m_closeSaving = false;
    if (!saved) {
        // The message said why; the window and its list stay, as after Cancel.
        emit closeCancelled();
        return;
    }
    // A change made while the file was written is not in it: the close starts over and asks.
    if (m_model.isModified()) {
        close();
        return;
    }
    unload();
    close();
    emit Ended();
}

void frmLyrette::unload()
{
    m_unloaded = true;
    if (m_lyricsWindow)
        m_lyricsWindow->keepForNextStart();
    m_controller.shutdown();
    m_settings->UpdateIni();
}

bool frmLyrette::eventFilter(QObject *watched, QEvent *event)
{
    // The read-only fields never keep the caret: the focus goes back to the song list.
    if (event->type() == QEvent::FocusIn
        && (watched == m_txtPosition || watched == m_txtLength || watched == m_txtSongsPlayed
            || watched == m_txtDelay)) {
        m_lstFiles->setFocus();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
