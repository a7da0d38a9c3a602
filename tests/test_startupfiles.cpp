// Start-up with odd files where the settings and resume files belong: the window comes at once
// and reacts as to a file it cannot read; temporaries left by a killed save are cleared away.
#include "platform/textlines.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <QCheckBox>
#include <QLineEdit>

#include <sys/stat.h>

class TestStartupFiles : public QObject
{
    Q_OBJECT
private slots:
    void init() { m_env = std::make_unique<TestEnvironment>(); }
    void cleanup() { m_env.reset(); }

    void oddFileDoesNotHoldUpStartup_data();
    void oddFileDoesNotHoldUpStartup();
    void leftoverTemporariesAreRemoved();

private:
    QString settingsPath() const { return m_env->configDir() + QStringLiteral("/Lyrette.ini"); }
    QString resumePath() const { return m_env->dataDir() + QStringLiteral("/LyrtRes.dat"); }
    std::unique_ptr<TestEnvironment> m_env;
};

void TestStartupFiles::oddFileDoesNotHoldUpStartup_data()
{
    QTest::addColumn<bool>("resumeFile"); // else the settings file
    QTest::addColumn<QString>("kind");
    QTest::newRow("settings: FIFO") << false << "fifo";
    QTest::newRow("settings: link to /dev/zero") << false << "zero";
    QTest::newRow("resume: FIFO") << true << "fifo";
    QTest::newRow("resume: link to /dev/zero") << true << "zero";
}

void TestStartupFiles::oddFileDoesNotHoldUpStartup()
{
    QFETCH(bool, resumeFile);
    QFETCH(QString, kind);
    const QString path = resumeFile ? resumePath() : settingsPath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (kind == QLatin1String("fifo"))
        QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
    else
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));

    ScriptedPrompter prompter;
    WindowFixture window;
    window.setPrompter(&prompter);
    window.Load(); // a FIFO opened for reading would wait here for a writer that never comes
    QVERIFY(window.isVisible());
    QCOMPARE(window.model().count(), 0);
    QVERIFY(!window.findChild<QCheckBox *>(QStringLiteral("chkResume"))->isChecked());
    if (resumeFile) {
        // As for a resume file that cannot be read: said once, with its path.
        QCOMPARE(prompter.shown.size(), 1);
        QVERIFY(prompter.shown.first().text.startsWith(
            QStringLiteral("The resume file could not be read:\n")));
        QVERIFY(prompter.shown.first().text.contains(QDir::toNativeSeparators(path)));
    } else {
        // As for no settings file at all: the designed window, without a word.
        QVERIFY(prompter.shown.isEmpty());
        QCOMPARE(window.findChild<QLineEdit *>(QStringLiteral("txtDelay"))->text(),
                 QStringLiteral("0"));
    }
    // The odd file is left as it was: it is not ours to remove.
    QVERIFY(QFileInfo(path).exists() || QFileInfo(path).isSymLink());
}

void TestStartupFiles::leftoverTemporariesAreRemoved()
{
    const QString resumeLeftover = resumePath() + QStringLiteral(".saving-k3J9aZ");
    const QString settingsLeftover = settingsPath() + QStringLiteral(".saving-0aB1cD");
    const QString usersOwn = resumePath() + QStringLiteral(".backup");
    QVERIFY(writeFile(resumeLeftover, "[Index]0\r\n"));
    QVERIFY(writeFile(settingsLeftover, "Top=0\r\n"));
    QVERIFY(writeFile(usersOwn, "keep me"));

    ScriptedPrompter prompter;
    WindowFixture window;
    window.setPrompter(&prompter);
    window.Load();
    QVERIFY(!QFileInfo::exists(resumeLeftover));
    QVERIFY(!QFileInfo::exists(settingsLeftover));
    QCOMPARE(readFile(usersOwn), QByteArray("keep me"));
    QVERIFY(prompter.shown.isEmpty());
}

QTEST_MAIN(TestStartupFiles)
#include "test_startupfiles.moc"
