// The program's parts as main() puts them together: the window, the desktop integration and
// MPRIS act on a Program that outlives them.
#include "adding/addsongs.h"
#include "app/desktopintegration.h"
#include "app/frmlyrette.h"
#include "app/program.h"
#include "media/mediaplayer.h"
#include "playback/playoptions.h"
#include "support/mediasupport.h"
#include "support/testsupport.h"

#include <QtTest>
#include <QCheckBox>
#include <QClipboard>
#include <QMimeData>
#include <QPointer>

namespace {

// Answers as ScriptedPrompter does, and keeps the window each message was shown over.
class ParentRecorder : public ScriptedPrompter
{
public:
    QMessageBox::StandardButton show(QWidget *parent, QMessageBox::Icon icon, const QString &text,
                                     QMessageBox::StandardButtons buttons) override
    {
        parents << parent;
        return ScriptedPrompter::show(parent, icon, text, buttons);
    }
    QList<QWidget *> parents;
};

} // namespace

class TestProgram : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void windowGoingLeavesThePartsWholeAndQuiet();
    void playOptionsAndTheirBoxesFollowEachOther_data();
    void playOptionsAndTheirBoxesFollowEachOther();

private:
    QCheckBox *box(const char *name) const
    {
        return m_window->findChild<QCheckBox *>(QLatin1String(name));
    }

    std::unique_ptr<TestEnvironment> m_env;
    ParentRecorder m_prompter;
    ScriptedFileDialogs m_dialogs;
    std::unique_ptr<Program> m_program;
    std::unique_ptr<frmLyrette> m_window;
    QString m_song;
};

void TestProgram::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    m_song = m_env->path(QStringLiteral("one.wav"));
    QVERIFY(writeWav(m_song, 400));
}

void TestProgram::init()
{
    m_prompter = ParentRecorder();
    m_dialogs = ScriptedFileDialogs();
    // As main() builds them.
    m_program = std::make_unique<Program>();
    m_program->setPrompter(&m_prompter);
    m_program->dialog().setDriver(&m_dialogs);
    m_window = std::make_unique<frmLyrette>(*m_program);
    installDesktopIntegration(*m_window, *m_program);
}

void TestProgram::cleanup()
{
    m_window.reset();
    m_program.reset();
    QGuiApplication::clipboard()->clear();
}

void TestProgram::windowGoingLeavesThePartsWholeAndQuiet()
{
    PlaylistModel &model = m_program->model();
    model.setEntries({AddSongs::entryForPath(m_song)});
    model.setModified(false);
    model.select(0);
    QCOMPARE(m_program->player().state(), MediaPlayer::State::Playing);

    QPointer<frmLyrette> window = m_window.get();
    m_window.reset();

    // Nothing plays or starts any more, and the list is as it was.
    QCOMPARE(m_program->player().state(), MediaPlayer::State::Closed);
    QVERIFY(m_program->controller().isShutDown());
    QCOMPARE(model.entries(), QStringList{AddSongs::entryForPath(m_song)});
    model.select(0);
    QCOMPARE(m_program->player().state(), MediaPlayer::State::Closed);

    // The desktop's way of pasting files went with the window: a paste takes entries only,
    // and says so. Its message, and one still to come from a command, belong to no window
    // rather than to the one gone.
    auto *data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(m_song)});
    QGuiApplication::clipboard()->setMimeData(data);
    m_program->editing().PasteAdd();
    QCOMPARE(model.count(), 1);
    m_dialogs.setNextOpenFiles({m_env->path(QStringLiteral("missing.lst"))});
    m_program->listFiles().Open();
    QCOMPARE(m_prompter.texts().size(), 2);
    QVERIFY(m_prompter.texts().at(0).startsWith(QStringLiteral("Text is invalid.")));
    QVERIFY(m_prompter.texts().at(1).startsWith(QStringLiteral("Cannot open the list file")));
    QCOMPARE(m_prompter.parents, (QList<QWidget *>{nullptr, nullptr}));
    QVERIFY(!window);
}

void TestProgram::playOptionsAndTheirBoxesFollowEachOther_data()
{
    QTest::addColumn<bool>("fromBox");
    QTest::addColumn<bool>("random");
    QTest::addColumn<bool>("continuous");
    QTest::newRow("box: random") << true << true << false;
    QTest::newRow("box: continuous") << true << false << true;
    QTest::newRow("box: both") << true << true << true;
    QTest::newRow("options: random") << false << true << false;
    QTest::newRow("options: continuous") << false << false << true;
    QTest::newRow("options: both") << false << true << true;
}

void TestProgram::playOptionsAndTheirBoxesFollowEachOther()
{
    QFETCH(bool, fromBox);
    QFETCH(bool, random);
    QFETCH(bool, continuous);
    PlayOptions &options = m_program->options();
    QSignalSpy chosen(&options, &PlayOptions::chosen);
    if (fromBox) {
        box("chkRandom")->setChecked(random);
        box("chkContinuous")->setChecked(continuous);
    } else {
        options.setRandom(random);
        options.setContinuous(continuous);
    }
    QCOMPARE(options.random(), random);
    QCOMPARE(options.continuous(), continuous);
    QCOMPARE(box("chkRandom")->isChecked(), random);
    QCOMPARE(box("chkContinuous")->isChecked(), continuous);
    // The program's own setting is no choice of the listener's.
    QCOMPARE(chosen.count(), 0);

    // Chosen from outside the boxes (MPRIS): the boxes follow, and it counts as a choice once.
    options.chooseRandom(!random);
    QCOMPARE(box("chkRandom")->isChecked(), !random);
    QCOMPARE(chosen.count(), 1);
    options.chooseRandom(!random);
    QCOMPARE(chosen.count(), 1);
}

QTEST_MAIN(TestProgram)
#include "test_program.moc"
