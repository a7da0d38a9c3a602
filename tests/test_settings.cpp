// The settings file: read before the window first shows, written when the program ends.
#include "app/frmlyrette.h"
#include "platform/numbertext.h"
#include "platform/twips.h"
#include "playlist/modplaylist.h"
#include "media/mediaplayer.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <QCheckBox>
#include <QLineEdit>
#include <QScreen>

namespace {

// What the window looks like once the settings are applied.
struct Applied {
    int topTwips;
    int leftTwips;
    QString delay;
    Qt::CheckState minimized;
    Qt::WindowStates state;
};

// Records the window's place and state at the moment it is first shown.
class ShowWatcher : public QObject
{
public:
    // Qt removes an event filter by itself when the filter object is destroyed, so a watcher can
    // be a local variable of a test.
    explicit ShowWatcher(QWidget *window) : m_window(window) { window->installEventFilter(this); }
    bool seen = false;
    QPoint pos;
    Qt::WindowStates state;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // A filter gets the event before the window does, so this is the place chosen before
        // showing, not one corrected by the window's own handler. Later shows are ignored, so the
        // first values stay.
        if (watched == m_window && event->type() == QEvent::Show && !seen) {
            seen = true;
            pos = m_window->pos();
            state = m_window->windowState();
        }
        // False passes the event on. With true the window would never get its own show event.
        return false;
    }

private:
    QWidget *m_window;
};

} // namespace

// Lets Qt::CheckState be used as a column of a QtTest table, which needs a type known to Qt's
// meta-type system.
Q_DECLARE_METATYPE(Qt::CheckState)

class TestSettings : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    // QtTest runs this before the next init(), so the window is gone before the files are deleted.
    void cleanup() { m_window.reset(); }

    void reads_data();
    void reads();
    void appliedBeforeFirstShow();
    void brokenLineStillLoadsResume();
    void writesAndReadsBack();
    void startupMinimized_data();
    void startupMinimized();
    void boxIsNeverGreyed();
    void delayThatIsNoNumberIsWrittenAsZero();
    void positionRoundTrips_data();
    void positionRoundTrips();
    void numbers_data();
    void numbers();
    void integersRoundHalvesToEven();

private:
    QString iniPath() const { return m_env->configDir() + "/Lyrette.ini"; }
    WindowFixture &startWindow();

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<WindowFixture> m_window;
    ScriptedPrompter m_prompter;
};

// Checks the screen size the tables below depend on. QRect::bottom() is the last pixel, 799, so 1
// is added to get 800; at 15 twips to a pixel that makes 12000. On another screen the limits would
// differ, and the run stops here.
void TestSettings::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    // The offscreen desktop is 800 x 800 pixels at 96 DPI: 12000 twips each way.
    QCOMPARE(Twips::fromPixels(QGuiApplication::primaryScreen()->virtualGeometry().bottom() + 1),
             12000);
}

void TestSettings::init()
{
    // Each test begins like a first start, without settings or resume data. A missing file only
    // makes remove() return false, which does not matter here.
    QFile::remove(iniPath());
    QDir(m_env->dataDir()).removeRecursively();
    m_prompter = ScriptedPrompter();
}

WindowFixture &TestSettings::startWindow()
{
    // The new window is built before the assignment destroys the old one. A test that starts the
    // program again therefore calls m_window.reset() first, so that two windows never work on the
    // same files.
    m_window = std::make_unique<WindowFixture>();
    m_window->setPrompter(&m_prompter);
    // The settings are read in here, so a test has to write its files before it calls
    // startWindow(). The prompter is set first, to catch any message shown while loading.
    m_window->Load();
    return *m_window;
}

void TestSettings::reads_data()
{
    QTest::addColumn<QByteArray>("file"); // null: no settings file
    QTest::addColumn<int>("top");         // twips
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("delay");
    QTest::addColumn<Qt::CheckState>("minimized");
    QTest::addColumn<Qt::WindowStates>("state");

    const Qt::WindowStates normal = Qt::WindowNoState;
    // 960 and 465 twips are pixel 64 from the top and 31 from the left.
    QTest::newRow("no file: the designed place")
        << QByteArray() << 960 << 465 << "0" << Qt::Unchecked << normal;
    QTest::newRow("as written")
        << QByteArray("Top=1500\r\nLeft=2010\r\nDelay=45\r\nStartupMinimized=0\r\n") << 1500 << 2010
        << "45" << Qt::Unchecked << normal;
    QTest::newRow("other order, lower case, blanks, LF")
        << QByteArray("startupminimized =  0 \ndelay=   45  \n  left =2010\ntop= 1500   \n") << 1500
        << 2010 << "45" << Qt::Unchecked << normal;
    // The key may stand anywhere before the equals sign. 1.5e3 is read as 1500, and 2010.4 is
    // rounded to 2010.
    QTest::newRow("key anywhere, fraction, exponent")
        << QByteArray("window top =1.5e3\r\nmy left=2010.4\r\n") << 1500 << 2010 << "0"
        << Qt::Unchecked << normal;
    // 12100 lies past the limit of 12000, so the top becomes 320, which is not the designed 960.
    // Left is judged separately and kept.
    QTest::newRow("top beyond the screen") << QByteArray("Top=12100\r\nLeft=2010\r\n") << 320 << 2010
                                           << "0" << Qt::Unchecked << normal;
    QTest::newRow("left beyond the screen") << QByteArray("Top=1500\r\nLeft=99999\r\n") << 1500 << 240
                                            << "0" << Qt::Unchecked << normal;
    // The limit itself is still allowed; only a larger value is replaced.
    QTest::newRow("at the edge is kept") << QByteArray("Top=12000\r\nLeft=12000\r\n") << 12000
                                         << 12000 << "0" << Qt::Unchecked << normal;
    QTest::newRow("negative is kept") << QByteArray("Top=-600\r\nLeft=-300\r\n") << -600 << -300
                                      << "0" << Qt::Unchecked << normal;
    QTest::newRow("delay 75 gives 0") << QByteArray("Delay=75\r\n") << 960 << 465 << "0"
                                      << Qt::Unchecked << normal;
    QTest::newRow("delay 60 is kept") << QByteArray("Delay=60\r\n") << 960 << 465 << "60"
                                      << Qt::Unchecked << normal;
    // A delay above 60 is not cut to 60 but dropped to 0.
    QTest::newRow("delay 61 gives 0") << QByteArray("Delay=61\r\n") << 960 << 465 << "0"
                                      << Qt::Unchecked << normal;
    QTest::newRow("delay 100 gives 0") << QByteArray("Delay=100\r\n") << 960 << 465 << "0"
                                       << Qt::Unchecked << normal;
    QTest::newRow("delay word counts as 0, reading goes on")
        << QByteArray("Delay=ab\r\nTop=1500\r\n") << 1500 << 465 << "0" << Qt::Unchecked << normal;
    QTest::newRow("minimized 1") << QByteArray("StartupMinimized=1\r\n") << 960 << 465 << "0"
                                 << Qt::Checked << Qt::WindowStates(Qt::WindowMinimized);
    // The lines before the bad one count, so the delay is 45. Left and StartupMinimized come after
    // it and keep their defaults.
    QTest::newRow("top word stops the reading")
        << QByteArray("Delay=45\r\nTop=abc\r\nLeft=2010\r\nStartupMinimized=1\r\n") << 960 << 465
        << "45" << Qt::Unchecked << normal;
    // The 12 at the start is not used: Top stays at 960 and the reading ends there, so Delay is
    // never reached.
    QTest::newRow("number then text is no number")
        << QByteArray("Left=2010\r\nTop=12abc\r\nDelay=45\r\n") << 960 << 2010 << "0"
        << Qt::Unchecked << normal;
    QTest::newRow("empty value is no number")
        << QByteArray("Top=\r\nDelay=45\r\n") << 960 << 465 << "0" << Qt::Unchecked << normal;
}

void TestSettings::reads()
{
    QFETCH(QByteArray, file);
    QFETCH(int, top);
    QFETCH(int, left);
    QFETCH(QString, delay);
    QFETCH(Qt::CheckState, minimized);
    QFETCH(Qt::WindowStates, state);
    // A null array means no file at all, which is not the same as an empty one.
    if (!file.isNull())
        QVERIFY(writeFile(iniPath(), file));

    WindowFixture &w = startWindow();
    QCOMPARE(w.settings().path(), QDir::toNativeSeparators(iniPath()));
    QCOMPARE(control<QLineEdit>(w, "txtDelay")->text(), delay);
    QCOMPARE(control<QCheckBox>(w, "chkMinimized")->checkState(), minimized);
    // The state can carry other flags too, such as the one for an active window, so only these two
    // are compared.
    QCOMPARE(w.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized), state);
    // QPoint takes x first, so left comes before top, the other way round from the table.
    QCOMPARE(w.pos(), QPoint(Twips::toPixels(left), Twips::toPixels(top)));
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestSettings::appliedBeforeFirstShow()
{
    QVERIFY(writeFile(iniPath(), "Top=1500\r\nLeft=2010\r\nStartupMinimized=1\r\n"));
    // startWindow() cannot be used: the watcher must be in place after the window is built but
    // before Load() shows it.
    m_window = std::make_unique<WindowFixture>();
    m_window->setPrompter(&m_prompter);
    ShowWatcher watcher(m_window.get());
    m_window->Load();
    QVERIFY(watcher.seen);
    QCOMPARE(watcher.pos, QPoint(Twips::toPixels(2010), Twips::toPixels(1500)));
    QVERIFY(watcher.state & Qt::WindowMinimized);
}

void TestSettings::brokenLineStillLoadsResume()
{
    QVERIFY(writeFile(iniPath(), "Top=word\r\nStartupMinimized=1\r\n"));
    const QString dir = QFileInfo(m_env->path("x")).absolutePath();
    MidiWriter song(0);
    song.note(song.addTrack(), 0, 480, 0, 60);
    QVERIFY(song.save(dir + "/A.MID"));
    QVERIFY(song.save(dir + "/B.MID"));
    // The index counts from 0, so 1 means the second entry, B.MID. Both files exist by now, and
    // they hold the same song.
    QVERIFY(writeFile(m_env->dataDir() + "/LyrtRes.dat",
                      "[Index]1\r\n[Continuous]1\r\n[Random]0\r\n"
                          + FormatEntry(dir, "A.MID").toUtf8() + "\r\n"
                          + FormatEntry(dir, "B.MID").toUtf8() + "\r\n"));
    WindowFixture &w = startWindow();
    // StartupMinimized=1 comes after the broken line and is never read, but the resume list in its
    // own file is loaded all the same.
    QVERIFY(!(w.windowState() & Qt::WindowMinimized));
    QCOMPARE(w.model().count(), 2);
    QCOMPARE(w.model().currentRow(), 1);
    QVERIFY(control<QCheckBox>(w, "chkResume")->isChecked());
    QVERIFY(control<QCheckBox>(w, "chkContinuous")->isChecked());
    QCOMPARE(w.player().fileName(), dir + "/B.MID");
    QVERIFY(m_prompter.shown.isEmpty());
}

void TestSettings::writesAndReadsBack()
{
    QVERIFY(writeFile(iniPath(), "left = 2010\ndelay = 7\ntop = 1500\n"));
    {
        WindowFixture &w = startWindow();
        control<QCheckBox>(w, "chkMinimized")->setChecked(true);
        w.close();
        // The input had another order, lower case keys and bare line feeds. The program writes a
        // fixed order with CRLF and adds the missing key.
        QCOMPARE(readFile(iniPath()),
                 QByteArray("Top=1500\r\nLeft=2010\r\nDelay=7\r\nStartupMinimized=1\r\n"));
        // From here on the reference w would dangle, and the inner block keeps it from being used
        // below.
        m_window.reset();
    }
    WindowFixture &again = startWindow();
    QCOMPARE(again.pos(), QPoint(Twips::toPixels(2010), Twips::toPixels(1500)));
    QCOMPARE(control<QLineEdit>(again, "txtDelay")->text(), QString("7"));
    QVERIFY(control<QCheckBox>(again, "chkMinimized")->isChecked());
    QVERIFY(again.windowState() & Qt::WindowMinimized);

    // Unchecked again, the box is written as 0 and the next start is not minimized.
    control<QCheckBox>(again, "chkMinimized")->click();
    again.close();
    QVERIFY(readFile(iniPath()).endsWith("StartupMinimized=0\r\n"));
    m_window.reset();
    WindowFixture &third = startWindow();
    QCOMPARE(control<QCheckBox>(third, "chkMinimized")->checkState(), Qt::Unchecked);
    QVERIFY(!(third.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized)));
}

void TestSettings::startupMinimized_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("minimized");
    QTest::newRow("0") << "0" << false;
    QTest::newRow("1") << "1" << true;
    QTest::newRow("2") << "2" << false;
    QTest::newRow("7") << "7" << false;
    QTest::newRow("x") << "x" << false;
    // The value is rounded before it is compared, so 1.4 counts as 1. Anything that does not round
    // to 1 leaves the window normal.
    QTest::newRow("1.4 rounds to 1") << "1.4" << true;
    QTest::newRow("empty") << "" << false;
}

void TestSettings::startupMinimized()
{
    // Before, 2 gave a greyed box and a maximized fixed-size window whose saved place crept,
    // and any other value but 0 and 1 ended the reading.
    QFETCH(QString, value);
    QFETCH(bool, minimized);
    QVERIFY(writeFile(iniPath(), "Top=1500\r\nStartupMinimized=" + value.toUtf8()
                                     + "\r\nDelay=45\r\nLeft=2010\r\n"));
    WindowFixture &w = startWindow();
    auto *box = control<QCheckBox>(w, "chkMinimized");
    QCOMPARE(box->checkState(), minimized ? Qt::Checked : Qt::Unchecked);
    QVERIFY(!box->isTristate());
    QCOMPARE(w.windowState() & (Qt::WindowMinimized | Qt::WindowMaximized),
             minimized ? Qt::WindowStates(Qt::WindowMinimized) : Qt::WindowStates());
    // The value never stops the reading: the lines after it are applied.
    QCOMPARE(control<QLineEdit>(w, "txtDelay")->text(), QString("45"));
    QCOMPARE(w.pos(), QPoint(Twips::toPixels(2010), Twips::toPixels(1500)));
    QVERIFY(m_prompter.shown.isEmpty());
    w.close();
    // Whatever was read, only 0 or 1 is written back; a 2, 7 or x becomes 0.
    QVERIFY(readFile(iniPath()).endsWith(minimized ? "StartupMinimized=1\r\n"
                                                   : "StartupMinimized=0\r\n"));
}

void TestSettings::boxIsNeverGreyed()
{
    QVERIFY(writeFile(iniPath(), "StartupMinimized=2\r\n"));
    WindowFixture &w = startWindow();
    auto *box = control<QCheckBox>(w, "chkMinimized");
    QCOMPARE(box->checkState(), Qt::Unchecked);
    // A box with three states would turn grey on the first click, since it goes from unchecked to
    // partly checked. Three clicks cover one full round of such a box.
    box->click();
    QCOMPARE(box->checkState(), Qt::Checked);
    box->click();
    QCOMPARE(box->checkState(), Qt::Unchecked);
    box->click();
    QCOMPARE(box->checkState(), Qt::Checked); // the user never gets a grey box
}

void TestSettings::delayThatIsNoNumberIsWrittenAsZero()
{
    // Before, "abc" was cut to the field's two characters and written back as "AB".
    QVERIFY(writeFile(iniPath(), "Delay=abc\r\nTop=1500\r\nLeft=2010\r\n"));
    WindowFixture &w = startWindow();
    QCOMPARE(control<QLineEdit>(w, "txtDelay")->text(), QString("0"));
    w.close();
    // Top and Left follow the bad delay and are still there, so a word in Delay does not end the
    // reading as it does in Top.
    QCOMPARE(readFile(iniPath()),
             QByteArray("Top=1500\r\nLeft=2010\r\nDelay=0\r\nStartupMinimized=0\r\n"));
}

void TestSettings::positionRoundTrips_data()
{
    QTest::addColumn<int>("top"); // twips
    QTest::addColumn<int>("left");
    QTest::addColumn<QString>("file"); // %1: top, %2: left
    const QString plain = QStringLiteral("Top=%1\r\nLeft=%2\r\n");
    // All places in this table are multiples of 15 twips, that is, whole pixels at 96 DPI: 465 is
    // 31 pixels. Only such values can come back unchanged.
    QTest::newRow("designed place") << 960 << 465 << plain;
    QTest::newRow("elsewhere") << 1500 << 2010 << plain;
    QTest::newRow("negative") << -600 << -300 << plain;
    QTest::newRow("at the far edge") << 12000 << 12000 << plain;
    QTest::newRow("origin") << 0 << 0 << plain;
    QTest::newRow("minimized after")
        << 1500 << 2010 << QStringLiteral("Top=%1\r\nLeft=%2\r\nStartupMinimized=1\r\n");
    QTest::newRow("minimized between")
        << 1500 << 2010 << QStringLiteral("Top=%1\r\nStartupMinimized=1\r\nLeft=%2\r\n");
    QTest::newRow("minimized before")
        << 1500 << 2010 << QStringLiteral("StartupMinimized=1\r\nLeft=%2\r\nTop=%1\r\n");
    QTest::newRow("not minimized between")
        << 1500 << 2010 << QStringLiteral("Left=%2\r\nStartupMinimized=0\r\nTop=%1\r\n");
    QTest::newRow("greyed value between")
        << 1500 << 2010 << QStringLiteral("Top=%1\r\nStartupMinimized=2\r\nLeft=%2\r\n");
}

void TestSettings::positionRoundTrips()
{
    // Before, a StartupMinimized line read before Top or Left made the native window at once,
    // and a place applied after that was taken against a frame still unknown: the window
    // opened a frame's width off, and its saved place drifted from one run to the next.
    QFETCH(int, top);
    QFETCH(int, left);
    QFETCH(QString, file);
    QVERIFY(writeFile(iniPath(), file.arg(top).arg(left).toUtf8()));
    // The program writes Top before Left whatever order it read, so this start is expected for
    // every row of the table.
    const QByteArray place = QStringLiteral("Top=%1\r\nLeft=%2\r\n").arg(top).arg(left).toUtf8();
    // The file is written by the test only once, so runs 2 and 3 read what the run before saved. A
    // small shift would add up from run to run.
    for (int run = 1; run <= 3; ++run) {
        WindowFixture &w = startWindow();
        QCOMPARE(w.pos(), QPoint(Twips::toPixels(left), Twips::toPixels(top)));
        w.close();
        QVERIFY2(readFile(iniPath()).startsWith(place), qPrintable(QString::number(run)));
        m_window.reset();
    }
}

void TestSettings::numbers_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("isNumber");
    QTest::addColumn<double>("number");
    QTest::addColumn<double>("leading"); // the number the text starts with
    QTest::newRow("integer") << "12" << true << 12.0 << 12.0;
    QTest::newRow("blanks around") << "  12 \t" << true << 12.0 << 12.0;
    QTest::newRow("signs") << "-3.5" << true << -3.5 << -3.5;
    QTest::newRow("plus") << "+7" << true << 7.0 << 7.0;
    QTest::newRow("fraction only") << ".5" << true << 0.5 << 0.5;
    QTest::newRow("trailing point") << "5." << true << 5.0 << 5.0;
    QTest::newRow("exponent") << "1E3" << true << 1000.0 << 1000.0;
    // The text as a whole is no number, but it starts with one, so the strict reading fails and
    // the lenient one gives 12.
    QTest::newRow("text after") << "12ABC" << false << 0.0 << 12.0;
    QTest::newRow("blank inside") << "1 2" << false << 0.0 << 1.0;
    QTest::newRow("comma") << "1,5" << false << 0.0 << 1.0;
    QTest::newRow("word") << "ABC" << false << 0.0 << 0.0;
    QTest::newRow("hexadecimal") << "&H10" << false << 0.0 << 0.0;
    QTest::newRow("empty") << "" << false << 0.0 << 0.0;
    // The value does not fit a double. The lenient reading then gives 0 and does not fall back to
    // the 1 in front of the exponent.
    QTest::newRow("too large") << "1E999" << false << 0.0 << 0.0;
    QTest::newRow("infinity") << "INF" << false << 0.0 << 0.0;
}

void TestSettings::numbers()
{
    QFETCH(QString, text);
    QFETCH(bool, isNumber);
    QFETCH(double, number);
    QFETCH(double, leading);
    const std::optional<double> parsed = NumberFromText(text);
    QCOMPARE(parsed.has_value(), isNumber);
    // Reading the value of an empty optional is undefined, so it is compared only when there is
    // one.
    if (isNumber)
        QCOMPARE(*parsed, number);
    QCOMPARE(LeadingNumber(text), leading);
}

void TestSettings::integersRoundHalvesToEven()
{
    // 2.5 and 3.5 both lie halfway, and each goes to its even neighbour, 2 and 4. Rounding halves
    // up would give 3 for the first.
    QCOMPARE(IntegerFromText(" 2.5 "), std::optional<int>(2));
    QCOMPARE(IntegerFromText("3.5"), std::optional<int>(4));
    QCOMPARE(IntegerFromText("-0.4"), std::optional<int>(0));
    // Ten billion is beyond the largest 32-bit int, 2147483647, so there is no result instead of a
    // wrapped number.
    QCOMPARE(IntegerFromText("1E10"), std::nullopt);
}

QTEST_MAIN(TestSettings)
#include "test_settings.moc"
