// The main window: its controls, menus and the focus guard.
#include "app/frmlyrette.h"
#include "media/mediaplayer.h"
#include "platform/spinbutton.h"
#include "platform/transportbar.h"
#include "platform/twips.h"
#include "playlist/modplaylist.h"
#include "playlist/playlistview.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <QAccessible>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QSlider>
#include <QTimer>
#include <QFrame>
#include <QScopeGuard>
#include <QStyle>
#include <QToolButton>

#include <cmath>

// Checks the main window from outside, through its child widgets looked up by object name and
// through the model, controller and player it exposes. Before each test, and before each data row
// of a test, init() clears the stored files and builds a fresh window in m_window; cleanup()
// destroys it again. The tests cover layout, menus, colours, focus and tab order, the delay
// spinner and the volume. Those that depend on focus show the window and wait until it is active
// before they send keys. The QTRY_ checks keep the event loop running while focus or playback
// catches up.
class TestWindow : public QObject
{
    Q_OBJECT
private slots:
    // Runs once, ahead of the first init(), which needs m_env for the directories it clears. The
    // same environment serves the whole run, so files one test writes are still there for the next
    // unless init() removes them.
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }
    void init()
    {
        // Every window starts from no settings and no resume file.
        QFile::remove(m_env->configDir() + QStringLiteral("/Lyrette.ini"));
        // A leftover resume file would give a later Load() songs to restore.
        QFile::remove(m_env->dataDir() + QStringLiteral("/LyrtRes.dat"));
        // Volume and Even Loudness outlive a window, so this must happen before the fixture is
        // built: a new window has its stored volume without a call to Load().
        QFile::remove(Preferences::defaultPath());
        // Assigning a new value keeps the object's address but drops anything scripted or recorded
        // by the previous test. No window exists at this point that could still be pointing at it.
        m_prompter = ScriptedPrompter();
        m_window = std::make_unique<WindowFixture>();
        m_window->setPrompter(&m_prompter);
    }
    // The window holds a pointer to m_prompter, so it is destroyed here, while the prompter is
    // still alive and before init() assigns over it.
    void cleanup() { m_window.reset(); }

    void controls_data();
    void controls();
    void fixedWindowWithCaption();
    void menus();
    void popupIsHidden();
    void displayFieldsAreGreenOnDarkGrey();
    void readOnlyFieldsGiveFocusBack_data();
    void readOnlyFieldsGiveFocusBack();
    void listHasFocusAtStart();
    void listHasFocusAfterResumedStart();
    void tabReachesEveryControl_data();
    void tabReachesEveryControl();
    void delaySpinnerTakesTheArrowKeys();
    void transportButtonsHaveNames();
    void darkDesktopPaletteKeepsControlsReadable_data();
    void darkDesktopPaletteKeepsControlsReadable();
    void volumeKeys_data();
    void volumeKeys();
    void volumeWheel();
    void volumeAndEvenLoudnessAreRemembered();

private:
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<WindowFixture> m_window;
    // Declared after m_window and therefore destroyed before it. That order is harmless only
    // because cleanup() has already emptied m_window.
    ScriptedPrompter m_prompter;
};

// One row per control. The rectangle is left, top, width and height in twips, measured from the
// control's parent because geometry() is: cmdPrev at 150, 240 is an offset inside its parent, not
// inside the window.
void TestWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QRect>("twips");
    const auto row = [](const char *name, const char *caption, int l, int t, int w, int h) {
        QTest::newRow(name) << QString(name) << QString(caption) << QRect(l, t, w, h);
    };
    row("lblFiles", "Files", 195, 120, 375, 255);
    row("lblPath", "Path", 2580, 120, 375, 255);
    row("lstFiles", "", 120, 360, 7575, 1860);
    row("lblTotal", "Total: ", 120, 2280, 1215, 255);
    row("sld1", "", 120, 2565, 5775, 255);
    row("txtPosition", "", 6000, 2520, 855, 285);
    row("txtLength", "", 6840, 2520, 855, 285);
    row("lblSongsPlayed", "Songs Played:", 5670, 2910, 1095, 255);
    row("txtSongsPlayed", "     0", 6840, 2880, 855, 285);
    row("cmdAddFiles", "Add Songs", 240, 2880, 1155, 495);
    row("frmControls", "", 2400, 3240, 2895, 735);
    row("cmdPrev", "&Prev", 150, 240, 495, 375);
    row("mmc1", "", 840, 255, 1200, 330);
    row("cmdNext", "&Next", 2265, 240, 495, 375);
    row("chkContinuous", "Continuous Play", 120, 3600, 1455, 375);
    row("chkRandom", "Random Play", 120, 3960, 1455, 255);
    row("chkResume", "Resume at Startup", 120, 4275, 1695, 255);
    row("chkMinimized", "Startup Minimized", 120, 4590, 1575, 255);
    row("lblDelayBetweenSongs", "Delay Between Songs:", 5640, 3840, 1695, 255);
    row("frmDelay", "", 6240, 4080, 1455, 495);
    row("txtDelay", "0", 45, 150, 345, 285);
    row("spbDelay", "", 420, 120, 255, 345);
    row("lblDelaySeconds", "Seconds", 705, 195, 675, 255);
    // Added in the free band above the transport.
    row("lblVolume", "Volume", 1620, 2940, 735, 255);
    row("sldVolume", "", 2400, 2925, 2895, 255);
}

// Finds each control at any depth by its object name, then compares place and caption with the
// design. Labels and check boxes get a looser rule for their width; everything else must match
// exactly.
void TestWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QRect, twips);
    auto *control = m_window->findChild<QWidget *>(name);
    QVERIFY2(control, qPrintable(name));
    const QRect designed = Twips::rect(twips.left(), twips.top(), twips.width(), twips.height());
    // QCheckBox is also a QAbstractButton, but it belongs with the labels here because its caption
    // is text that may need more room.
    if (qobject_cast<QLabel *>(control) || qobject_cast<QCheckBox *>(control)) {
        // A caption may be given more width than designed so that it is not cut, never less.
        QVERIFY(control->geometry().contains(designed));
        // Together with contains(), the equal top and height leave room for growth sideways only.
        QCOMPARE(control->y(), designed.y());
        QCOMPARE(control->height(), designed.height());
        // Either the whole caption fits, or the control already reaches its parent's right edge
        // and cannot grow any further.
        QVERIFY(control->width() >= control->sizeHint().width()
                || control->width() == control->parentWidget()->width() - control->x());
    } else {
        QCOMPARE(control->geometry(), designed);
    }
    // Stays empty for lists, sliders, frames and other widgets that are none of the three kinds
    // below. Their rows give "" as the caption, and a null QString compares equal to an empty one.
    QString text;
    if (auto *label = qobject_cast<QLabel *>(control))
        text = label->text();
    else if (auto *button = qobject_cast<QAbstractButton *>(control))
        text = button->text();
    else if (auto *field = qobject_cast<QLineEdit *>(control))
        text = field->text();
    // The text is compared raw, so the mnemonic ampersand in "&Prev" and the leading blanks in "
    // 0" count.
    QCOMPARE(text, caption);
}

void TestWindow::fixedWindowWithCaption()
{
    QCOMPARE(m_window->windowTitle(), QString("MIDI Lyrette"));
    QVERIFY(m_window->windowFlags() & Qt::WindowMinimizeButtonHint);
    QVERIFY(!(m_window->windowFlags() & Qt::WindowMaximizeButtonHint));
    // Equal minimum and maximum sizes are what stop the window from being resized.
    QCOMPARE(m_window->minimumSize(), m_window->maximumSize());
    // The designed size applies to the client area alone, without the menu bar or the window
    // frame.
    QCOMPARE(m_window->centralWidget()->size(), QSize(Twips::toPixels(7860), Twips::toPixels(4950)));
    auto *sld1 = control<QSlider>(*m_window, "sld1");
    QCOMPARE(sld1->minimum(), 0);
    QCOMPARE(sld1->maximum(), 50);
    QCOMPARE(control<QLineEdit>(*m_window, "txtDelay")->maxLength(), 2);
    // No start is being watched: the bad-file timer runs only while a song starts.
    QCOMPARE(m_window->controller().state(), PlaybackController::State::Idle);
    QVERIFY(control<QPushButton>(*m_window, "cmdAddFiles")->font().bold());
    const QFontMetrics metrics(m_window->playlistView()->font()); // the name column lines up
    // Five narrow and five wide letters take the same space only in a fixed-pitch font.
    QCOMPARE(metrics.horizontalAdvance("iiiii"), metrics.horizontalAdvance("WWWWW"));
}

// Flattens the menu bar into one list of strings, so that names, captions, shortcuts and order are
// all checked by a single comparison. A top menu gives "name=text" and an item gives
// "name=text=shortcut".
void TestWindow::menus()
{
    QStringList seen;
    for (QAction *top : m_window->menuBar()->actions()) {
        // Each entry of the bar is expected to open a menu; a plain action there would have a null
        // menu().
        seen << top->menu()->objectName() + "=" + top->text();
        // A separator puts "-" in place of its text, and an item without a shortcut ends in a bare
        // "=", as in "mnuSep1=-=". toString() uses Qt's portable form by default, so "Ctrl+N" does
        // not depend on the system's language.
        for (QAction *item : top->menu()->actions())
            seen << item->objectName() + "=" + (item->isSeparator() ? "-" : item->text()) + "="
                        + item->shortcut().toString();
    }
    const QStringList expected{
        "mnuFile=&File", "mnuNew=&New=Ctrl+N", "mnuOpen=&Open List...=Ctrl+O",
        "mnuSave=&Save List...=Ctrl+S", "mnuSep1=-=", "mnuAddFiles=Add Songs...=Ctrl+A",
        "mnuInsert=Insert Songs...=Ctrl+Ins", "mnuSep2=-=", "mnuExit=E&xit=",
        "mnuEdit=&Edit", "mnuCut=Cu&t=Ctrl+X", "mnuCopy=&Copy=Ctrl+C",
        "mnuPasteInsert=&Paste Insert=Ctrl+V", "mnuPasteAdd=Paste &Add=", "mnuDel=&Delete=Del",
        "mnuTools=&Tools", "mnuSort=&Sort=", "mnuFileScan=&File Scan=", "mnuToolsSep1=-=",
        "mnuSoundFont=S&oundFont...=", "mnuEvenLoudness=&Even Loudness=",
        "mnuLyrics=&Lyrics=",
        "mnuHelpPulldown=&Help", "mnuHelp=Help=", "mnuAbout=About=",
    };
    QCOMPARE(seen, expected);
}

void TestWindow::popupIsHidden()
{
    QStringList items;
    auto *mnuPopup = control<QMenu>(*m_window, "mnuPopup");
    QVERIFY(mnuPopup);
    for (QAction *item : mnuPopup->actions())
        items << item->objectName() + "=" + item->text();
    // The parentheses around the list keep the preprocessor from taking its commas as further
    // macro arguments.
    QCOMPARE(items, (QStringList{"mnuPopupCut=Cu&t", "mnuPopupCopy=&Copy",
                                 "mnuPopupPasteInsert=&Paste Insert", "mnuPopupDel=&Delete"}));
    // The popup exists as a menu of its own but must not hang from any entry of the menu bar.
    for (QAction *top : m_window->menuBar()->actions())
        QVERIFY(top->menu() != mnuPopup);
}

void TestWindow::displayFieldsAreGreenOnDarkGrey()
{
    for (const char *name : {"txtPosition", "txtLength", "txtSongsPlayed"}) {
        auto *field = control<QLineEdit>(*m_window, name);
        QCOMPARE(field->palette().color(QPalette::Base), QColor(0x40, 0x40, 0x40));
        QCOMPARE(field->palette().color(QPalette::Text), QColor(0x00, 0xC0, 0x00));
        QVERIFY(field->isReadOnly());
    }
    // The delay field has the grey of the client area as its background, unlike the three dark
    // display fields.
    QCOMPARE(control<QLineEdit>(*m_window, "txtDelay")->palette().color(QPalette::Base), QColor(0xC0, 0xC0, 0xC0));
}

void TestWindow::readOnlyFieldsGiveFocusBack_data()
{
    QTest::addColumn<QString>("field");
    for (const char *name : {"txtPosition", "txtLength", "txtSongsPlayed", "txtDelay"})
        QTest::newRow(name) << QString(name);
}

// Tests two ways for focus to reach a field: a mouse click, which must leave it on the list, and a
// direct setFocus(), which must be passed on to the list.
void TestWindow::readOnlyFieldsGiveFocusBack()
{
    QFETCH(QString, field);
    m_window->show();
    // QApplication::focusWidget() is null until one of the application's windows is active, so the
    // focus checks have to wait for this.
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QWidget *list = m_window->playlistView();
    auto *edit = m_window->findChild<QLineEdit *>(field);
    // Display only: never in the tab order, and a click does not take the focus either.
    QCOMPARE(edit->focusPolicy(), Qt::NoFocus);
    QTest::mouseClick(edit, Qt::LeftButton);
    QTRY_COMPARE(QApplication::focusWidget(), list);
    // A focus that arrives anyway (the program's own) goes on to the list.
    control<QCheckBox>(*m_window, "chkRandom")->setFocus();
    // Focus is first parked on another control. Had it stayed on the list, the last check would
    // pass even if the field passed nothing on.
    QTRY_COMPARE(QApplication::focusWidget(), control<QWidget>(*m_window, "chkRandom"));
    // Qt::NoFocus stops only Tab and clicks; a direct call still gives the field the focus.
    edit->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), list);
    QVERIFY(!edit->hasFocus());
}

void TestWindow::listHasFocusAtStart()
{
    // There is no show() here: Load() itself has to bring the window up for the wait below to
    // succeed.
    m_window->Load();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_window->playlistView()));
}

void TestWindow::listHasFocusAfterResumedStart()
{
    // Before, the list was disabled while the resume file loaded; the focus moved on to the
    // position field and nothing gave it back, so Down, Home and End did nothing.
    const QString dir = QFileInfo(m_env->path("x")).absolutePath();
    for (const char *name : {"A.WAV", "B.WAV", "C.WAV"})
        QVERIFY(writeWav(dir + QLatin1Char('/') + QLatin1String(name), 2000));
    // The file has to be in place before Load() reads it. The window already exists by now, built
    // by init() while there was no such file.
    const QString resumeFile = m_env->dataDir() + QStringLiteral("/LyrtRes.dat");
    // The index counts from 0, so [Index]1 selects the second entry, B.WAV, and currentRow() is
    // expected to be 1 after loading.
    QVERIFY(writeFile(resumeFile, "[Index]1\r\n[Continuous]0\r\n[Random]0\r\n"
                                      + FormatEntry(dir, "A.WAV").toUtf8() + "\r\n"
                                      + FormatEntry(dir, "B.WAV").toUtf8() + "\r\n"
                                      + FormatEntry(dir, "C.WAV").toUtf8() + "\r\n"));
    m_window->Load();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    QCOMPARE(m_window->model().currentRow(), 1);
    // Nothing in this test ticks the box; it has to be on as a result of resuming.
    QVERIFY(control<QCheckBox>(*m_window, "chkResume")->isChecked());
    QWidget *list = m_window->playlistView();
    QTRY_COMPARE(QApplication::focusWidget(), list);
    // The keys work on the list at once.
    QTest::keyClick(list, Qt::Key_End);
    // End goes from row 1 to row 2, the last of three, and the player must follow to C.WAV.
    QCOMPARE(m_window->model().currentRow(), 2);
    QTRY_COMPARE(m_window->player().fileName(), dir + QStringLiteral("/C.WAV"));
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestWindow::tabReachesEveryControl_data()
{
    // No state of the player enables all three of its buttons: Tab passes over a disabled one.
    QTest::addColumn<bool>("paused");
    QTest::addColumn<QStringList>("order");
    // The nine stops that are the same in both states, beginning with the list that holds the
    // focus at the start.
    const QStringList before{"lstFiles",     "chkContinuous", "chkRandom", "chkResume",
                             "chkMinimized", "cmdAddFiles",   "sld1",      "sldVolume",
                             "cmdPrev"};
    // The transport bar adds two stops: pause and stop while playing, play and stop while paused.
    // That makes 13 in either row.
    QTest::newRow("playing") << false
                             << before + QStringList{"pause", "stop", "cmdNext", "spbDelay"};
    QTest::newRow("paused") << true
                            << before + QStringList{"play", "stop", "cmdNext", "spbDelay"};
}

// Brings the player into the row's state, then walks the focus all the way round with Tab and back
// with Shift+Tab, noting the object name at each stop.
void TestWindow::tabReachesEveryControl()
{
    QFETCH(bool, paused);
    QFETCH(QStringList, order);
    const QString song = m_env->path("tab.wav");
    QVERIFY(writeWav(song, 2000));
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    m_window->model().addEntry(FormatEntry(QFileInfo(song).absolutePath(), "tab.wav"));
    // No play call is made: adding an entry to the empty list is expected to start it. The
    // buttons' enabled state depends on this, so the walk must not begin earlier.
    QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Playing);
    if (paused) {
        m_window->controller().pause();
        QTRY_COMPARE(m_window->player().state(), MediaPlayer::State::Paused);
    }
    m_window->playlistView()->setFocus();
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(m_window->playlistView()));

    // Tab goes round every control that takes the focus and comes back to the list.
    QStringList forward{QApplication::focusWidget()->objectName()};
    // As many presses as there are stops, each sent to whichever widget has the focus by then.
    // Starting on the list, 13 presses record 14 names, the last of which must be the list again.
    for (int i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        forward << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(forward, order + QStringList{"lstFiles"});

    // Shift+Tab goes the same way back.
    QStringList backward{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < order.size(); ++i) {
        // Qt reports Shift+Tab as Key_Backtab with the Shift modifier still set, so the simulated
        // press does the same.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
        backward << QApplication::focusWidget()->objectName();
    }
    QStringList reversed{"lstFiles"};
    // The order from its end to its start: lstFiles, spbDelay, cmdNext and so on, ending with
    // lstFiles because that is the first entry of order. The signed index lets the loop end once
    // it passes 0.
    for (qsizetype i = order.size() - 1; i >= 0; --i)
        reversed << order.at(i);
    QCOMPARE(backward, reversed);
}

// Drives the spinner by keyboard and reads the outcome in txtDelay, which starts at 0.
void TestWindow::delaySpinnerTakesTheArrowKeys()
{
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *spinner = control<SpinButton>(*m_window, "spbDelay");
    auto *delay = control<QLineEdit>(*m_window, "txtDelay");
    QVERIFY(spinner && delay);
    spinner->setFocus(Qt::TabFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), static_cast<QWidget *>(spinner));
    // The focus shows, round the arrows.
    const QImage shown = spinner->grab().toImage();
    // Samples the left edge at half height, where the focus frame is expected in the highlight
    // colour.
    QCOMPARE(shown.pixelColor(0, shown.height() / 2), spinner->palette().color(QPalette::Highlight));
    QTest::keyClick(spinner, Qt::Key_Up);
    QTest::keyClick(spinner, Qt::Key_Up);
    QCOMPARE(delay->text(), QStringLiteral("2"));
    QTest::keyClick(spinner, Qt::Key_Down);
    QCOMPARE(delay->text(), QStringLiteral("1"));
    // Down stops at 0 as the button does.
    QTest::keyClick(spinner, Qt::Key_Down);
    // From 1, two presses would reach -1 without a lower limit.
    QTest::keyClick(spinner, Qt::Key_Down);
    QCOMPARE(delay->text(), QStringLiteral("0"));
    // The spinner must keep the focus while it changes txtDelay, which hands its own focus to the
    // list.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(spinner));
}

void TestWindow::transportButtonsHaveNames()
{
    // Before, the buttons showed a symbol and had a tool tip only: a screen reader named none.
    auto *bar = control<TransportBar>(*m_window, "mmc1");
    QVERIFY(bar);
    const QList<QPair<const char *, QString>> buttons{
        {"play", "Play"}, {"pause", "Pause"}, {"stop", "Stop"}};
    for (const auto &[name, caption] : buttons) {
        // The object names are lower case, whereas the accessible names checked below are the
        // capitalised words a user hears.
        auto *button = bar->findChild<QToolButton *>(QLatin1String(name));
        QVERIFY2(button, name);
        QAccessibleInterface *accessible = QAccessible::queryAccessibleInterface(button);
        QVERIFY(accessible);
        QCOMPARE(accessible->text(QAccessible::Name), caption);
        QCOMPARE(accessible->role(), QAccessible::Button);
    }
}

namespace {

// qt6ct's "darker" colour scheme, role by role as its file lists them (Fusion with it is what
// a desktop with a dark theme looks like to a Qt program).
QPalette qt6ctDarker()
{
    // The position in the array is the QPalette::ColorRole number: entry 0 is WindowText, entry 10
    // is Window. Adding or dropping an entry would shift every role after it.
    const char *colors[] = {"#ffffff", "#424245", "#979797", "#5e5c5b", "#302f2e", "#4a4947",
                            "#ffffff", "#ffffff", "#ffffff", "#3d3d3d", "#222020", "#e7e4e0",
                            "#12608a", "#f9f9f9", "#0986d3", "#a70b06", "#5c5b5a", "#ffffff",
                            "#3f3f36", "#ffffff", "#80ffffff"};
    QPalette palette;
    for (int role = 0; role < int(std::size(colors)); ++role) {
        // NoRole has a number in the middle of the range. Its entry only holds the place so that
        // the tool tip and placeholder roles after it keep their indexes.
        if (role == QPalette::NoRole)
            continue;
        // Eight hex digits put alpha first, so "#80ffffff" is white at about half opacity.
        const QColor color = QColor::fromString(QLatin1String(colors[role]));
        // Sets active, inactive and disabled alike, so this palette on its own does not grey a
        // disabled control.
        palette.setColor(QPalette::All, QPalette::ColorRole(role), color);
    }
    return palette;
}

// WCAG's contrast ratio: 1 (the same) to 21 (black on white); 4.5 reads as body text.
double contrast(const QColor &a, const QColor &b)
{
    // Undoes the sRGB curve for each channel and adds them up, weighted for the eye's sensitivity.
    // The weights sum to 1, so white gives 1 and black 0; the grey 0xC0C0C0 gives about 0.527.
    const auto luminance = [](const QColor &c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
    };
    const double x = luminance(a);
    const double y = luminance(b);
    // Putting the lighter colour on top makes the order of the arguments irrelevant, and the 0.05
    // keeps black from causing a division by zero. On 0xC0C0C0, black gives 0.577 / 0.05, about
    // 11.5, but white only 1.05 / 0.577, about 1.8.
    return (std::max(x, y) + 0.05) / (std::min(x, y) + 0.05);
}

// Text for a failed check, such as "lstFiles: #000000 on #ffffff", naming the widget and the two
// colours that were compared.
QString describe(const QWidget *widget, QPalette::ColorRole fore, QPalette::ColorRole back)
{
    return QStringLiteral("%1: %2 on %3")
        .arg(widget->objectName(), widget->palette().color(fore).name(),
             widget->palette().color(back).name());
}

} // namespace

// Two separate paths: a window built under the dark palette, and a window that exists already and
// receives the palette change.
void TestWindow::darkDesktopPaletteKeepsControlsReadable_data()
{
    QTest::addColumn<bool>("beforeTheWindow");
    QTest::newRow("dark from the start") << true;
    QTest::newRow("the desktop turns dark later") << false;
}

// Puts the application under Fusion with the dark palette, then checks that the window's own
// colours hold and that each pair of text and background keeps enough contrast. A light text
// colour taken from the desktop on the window's grey would fail.
void TestWindow::darkDesktopPaletteKeepsControlsReadable()
{
    QFETCH(bool, beforeTheWindow);
    QStyle *previousStyle = QApplication::style();
    // The name is kept as a string because setStyle() deletes the style object it replaces,
    // leaving previousStyle unusable for the restore.
    const QString styleName = previousStyle->name();
    const QPalette previous = QApplication::palette();
    QApplication::setStyle(QStringLiteral("Fusion"));
    if (beforeTheWindow) {
        QApplication::setPalette(qt6ctDarker());
        // Replaces the window from init(), which was built under the normal palette. The new one
        // needs the prompter set again.
        m_window = std::make_unique<WindowFixture>();
        m_window->setPrompter(&m_prompter);
    } else {
        QApplication::setPalette(qt6ctDarker());
    }
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    // Style and palette belong to the whole application and would carry over into later tests. A
    // failing check below returns from the function at once, and the guard restores both on that
    // way out too.
    const auto restore = qScopeGuard([&] {
        QApplication::setPalette(previous);
        QApplication::setStyle(styleName);
    });

    // The colours the window is designed in stay.
    QWidget *client = m_window->centralWidget();
    QCOMPARE(client->palette().color(QPalette::Window), QColor(0xC0, 0xC0, 0xC0));
    auto *list = control<PlaylistView>(*m_window, "lstFiles");
    QCOMPARE(list->palette().color(QPalette::Base), QColor(Qt::white));
    for (const char *name : {"txtPosition", "txtLength", "txtSongsPlayed"}) {
        auto *field = control<QLineEdit>(*m_window, name);
        QCOMPARE(field->palette().color(QPalette::Base), QColor(0x40, 0x40, 0x40));
        QCOMPARE(field->palette().color(QPalette::Text), QColor(0x00, 0xC0, 0x00));
    }

    // Every text on them reads: the list's rows and its selected row, labels and check boxes
    // on the grey, the check boxes' marks, the buttons' captions, the delay's digits.
    const auto readable = [](const QWidget *widget, QPalette::ColorRole fore, QPalette::ColorRole back,
                             double least = 4.5) {
        // Compares palette entries, not painted pixels. color() without a group uses the widget's
        // present state, so a disabled widget is judged by its disabled colours.
        return contrast(widget->palette().color(fore), widget->palette().color(back)) >= least;
    };
    QVERIFY2(readable(list, QPalette::Text, QPalette::Base), qPrintable(describe(list, QPalette::Text, QPalette::Base)));
    QVERIFY2(readable(list, QPalette::HighlightedText, QPalette::Highlight),
             qPrintable(describe(list, QPalette::HighlightedText, QPalette::Highlight)));
    // findChildren() goes down through the frames, so labels inside them are covered as well.
    for (QLabel *label : client->findChildren<QLabel *>())
        QVERIFY2(readable(label, QPalette::WindowText, QPalette::Window),
                 qPrintable(describe(label, QPalette::WindowText, QPalette::Window)));
    for (QCheckBox *box : client->findChildren<QCheckBox *>()) {
        QVERIFY2(readable(box, QPalette::WindowText, QPalette::Window),
                 qPrintable(describe(box, QPalette::WindowText, QPalette::Window)));
        // The mark is drawn in Text on Base, a different pair from the caption's, and could be
        // unreadable while the caption is fine.
        QVERIFY2(readable(box, QPalette::Text, QPalette::Base),
                 qPrintable(describe(box, QPalette::Text, QPalette::Base)));
    }
    // (A disabled transport button is greyed, as it should be.)
    for (QAbstractButton *button : client->findChildren<QAbstractButton *>())
        if (button->isEnabled())
            QVERIFY2(readable(button, QPalette::ButtonText, QPalette::Button),
                     qPrintable(describe(button, QPalette::ButtonText, QPalette::Button)));
    auto *delay = control<QLineEdit>(*m_window, "txtDelay");
    QVERIFY2(readable(delay, QPalette::Text, QPalette::Base), qPrintable(describe(delay, QPalette::Text, QPalette::Base)));
    // The frames' lines and the buttons' bevels stand out from the grey.
    for (const char *name : {"frmControls", "frmDelay"}) {
        auto *frame = control<QFrame>(*m_window, name);
        // Lines and bevels are not text, so a lower limit of 1.8 is enough for them.
        QVERIFY2(readable(frame, QPalette::Dark, QPalette::Window, 1.8),
                 qPrintable(describe(frame, QPalette::Dark, QPalette::Window)));
    }
    // Menus and dialogs may follow the desktop.
    QCOMPARE(m_window->menuBar()->palette().color(QPalette::Window), qt6ctDarker().color(QPalette::Window));
}

// Supplies main() with a QApplication; the include after it brings in the meta-object code that
// Q_OBJECT needs for a class defined in a .cpp file. Tests can be defined below this point because
// the class already declares them, and they run in the order of those declarations.
QTEST_MAIN(TestWindow)
#include "test_window.moc"

void TestWindow::volumeKeys_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<QKeyCombination>("key");
    QTest::addColumn<int>("expected");
    // One key press is a step of 5, so 50 goes to 45.
    QTest::newRow("Ctrl+- lowers") << 50 << QKeyCombination(Qt::ControlModifier, Qt::Key_Minus) << 45;
    QTest::newRow("Ctrl++ raises") << 50 << QKeyCombination(Qt::ControlModifier, Qt::Key_Plus) << 55;
    // Where + is the shifted = key, pressing Ctrl with that key alone arrives as Ctrl+=.
    QTest::newRow("Ctrl+= raises") << 50 << QKeyCombination(Qt::ControlModifier, Qt::Key_Equal) << 55;
    // Keypad keys carry an extra modifier, which must not stop the shortcut from matching.
    QTest::newRow("keypad Ctrl++")
        << 50 << QKeyCombination(Qt::ControlModifier | Qt::KeypadModifier, Qt::Key_Plus) << 55;
    // At either end a further step leaves the value as it is.
    QTest::newRow("not above 100") << 100 << QKeyCombination(Qt::ControlModifier, Qt::Key_Plus) << 100;
    QTest::newRow("not below 0") << 0 << QKeyCombination(Qt::ControlModifier, Qt::Key_Minus) << 0;
    // The list's own keys stay the list's.
    QTest::newRow("Ctrl+Down is the list's")
        << 50 << QKeyCombination(Qt::ControlModifier, Qt::Key_Down) << 50;
}

// Sets a starting volume through the slider, sends the key to the list, and expects slider, window
// and player to agree on the result.
void TestWindow::volumeKeys()
{
    QFETCH(int, start);
    QFETCH(QKeyCombination, key);
    QFETCH(int, expected);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowActive(m_window.get()));
    auto *slider = control<QSlider>(*m_window, "sldVolume");
    slider->setValue(start);
    // Confirms that the slider reaches the player before any key is involved, so a later mismatch
    // points to the key handling.
    QCOMPARE(m_window->player().volume(), start);
    // From the list, which has the focus, as from anywhere in the window.
    QTest::keyClick(static_cast<QWidget *>(m_window->playlistView()), key.key(), key.keyboardModifiers());
    QCOMPARE(slider->value(), expected);
    QCOMPARE(m_window->volumePercent(), expected);
    QCOMPARE(m_window->player().volume(), expected);
}

void TestWindow::volumeWheel()
{
    auto *slider = control<QSlider>(*m_window, "sldVolume");
    slider->setValue(50);
    const QPoint at = slider->rect().center();
    const auto wheel = [&](int delta) {
        // The second QPoint pair is pixel delta, left empty, and angle delta. Angles come in
        // eighths of a degree, and 120 is one notch of an ordinary wheel.
        QWheelEvent event(at, slider->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(slider, &event);
    };
    wheel(120);
    QCOMPARE(slider->value(), 55); // one notch is one step of 5 %
    // Two notches in one event must count as two steps: 55 - 10 = 45.
    wheel(-240);
    QCOMPARE(slider->value(), 45);
    // A smooth-scrolling pad's small deltas add up to a notch.
    for (int i = 0; i < 4; ++i)
        wheel(30);
    QCOMPARE(slider->value(), 50);
    QCOMPARE(m_window->player().volume(), 50);
}

// Changes both settings in one window, destroys it and expects a second window to start with the
// changed values.
void TestWindow::volumeAndEvenLoudnessAreRemembered()
{
    // A fresh home: full volume, Even Loudness on.
    auto *loudness = m_window->findChild<QAction *>(QStringLiteral("mnuEvenLoudness"));
    QVERIFY(loudness);
    QVERIFY(loudness->isCheckable());
    QVERIFY(loudness->isChecked());
    QVERIFY(m_window->player().evenLoudness());
    QCOMPARE(m_window->volumePercent(), 100);
    QCOMPARE(m_window->player().volume(), 100);

    // The argument counts steps, not percent: 100 - 3 * 5 = 85.
    m_window->changeVolume(-3);
    // trigger() flips a checkable action, so Even Loudness goes from on to off.
    loudness->trigger();
    QVERIFY(!m_window->player().evenLoudness());
    // The first window is gone before the second is built, so the values found there have to come
    // from storage.
    m_window.reset();

    m_window = std::make_unique<WindowFixture>();
    QCOMPARE(m_window->volumePercent(), 85);
    QCOMPARE(m_window->player().volume(), 85);
    // The earlier pointer died with the first window, so the action has to be looked up again.
    loudness = m_window->findChild<QAction *>(QStringLiteral("mnuEvenLoudness"));
    QVERIFY(!loudness->isChecked());
    QVERIFY(!m_window->player().evenLoudness());
}
