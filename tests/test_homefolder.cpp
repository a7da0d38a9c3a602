// A home folder whose name is not UTF-8: the resume file and the settings are kept in it, under
// its name as the bytes give it, from one run to the next.
#include "adding/addsongs.h"
#include "app/frmlyrette.h"
#include "app/homefolder.h"
#include "playlist/modplaylist.h"
#include "support/testsupport.h"
#include "support/windowfixture.h"

#include <QtTest>
#include <QCheckBox>
#include <QTemporaryDir>

#include <ftw.h>
#include <sys/stat.h>

namespace {

int removeEntry(const char *path, const struct stat *, int, struct FTW *)
{
    return ::remove(path);
}

bool existsByBytes(const QByteArray &path)
{
    struct stat info;
    return ::stat(path.constData(), &info) == 0;
}

} // namespace

class TestHomeFolder : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();

    void validUtf8_data();
    void validUtf8();
    void utf8HomeChangesNothing();
    void resumeFileSurvivesANonUtf8Home();

private:
    std::unique_ptr<TestEnvironment> m_env;
    QTemporaryDir m_base;
    QByteArray m_home; // "<base>/jos\xE9", as Latin-1 wrote it
    QByteArray m_savedHome, m_savedConfig, m_savedData;
};

void TestHomeFolder::initTestCase()
{
    m_env = std::make_unique<TestEnvironment>();
    m_savedHome = qgetenv("HOME");
    m_savedConfig = qgetenv("XDG_CONFIG_HOME");
    m_savedData = qgetenv("XDG_DATA_HOME");
    QVERIFY(m_base.isValid());
    m_home = QFile::encodeName(m_base.path()) + "/jos\xE9";
    QVERIFY(::mkdir(m_home.constData(), 0700) == 0);
}

void TestHomeFolder::cleanupTestCase()
{
    qputenv("HOME", m_savedHome);
    qputenv("XDG_CONFIG_HOME", m_savedConfig);
    qputenv("XDG_DATA_HOME", m_savedData);
    // QTemporaryDir cannot name the folder to remove it: Qt decodes its name as UTF-8.
    ::nftw(m_home.constData(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
}

void TestHomeFolder::validUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::newRow("ASCII") << QByteArray("/home/jose") << true;
    QTest::newRow("UTF-8") << QByteArray("/home/jos\xC3\xA9") << true;
    QTest::newRow("Latin-1") << QByteArray("/home/jos\xE9") << false;
    QTest::newRow("a cut sequence") << QByteArray("/home/jos\xC3") << false;
}

void TestHomeFolder::validUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QCOMPARE(IsValidUtf8(bytes), valid);
}

void TestHomeFolder::utf8HomeChangesNothing()
{
    qputenv("HOME", QFile::encodeName(m_base.path()));
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    QCOMPARE(KeepHomeFolderAsGiven(), QByteArray());
    QVERIFY(qgetenv("XDG_DATA_HOME").isEmpty());
    QVERIFY(qgetenv("XDG_CONFIG_HOME").isEmpty());
}

void TestHomeFolder::resumeFileSurvivesANonUtf8Home()
{
    qputenv("HOME", m_home);
    qunsetenv("XDG_CONFIG_HOME");
    qunsetenv("XDG_DATA_HOME");
    KeepHomeFolderAsGiven();

    const QString song = m_env->path(QStringLiteral("song.wav"));
    QVERIFY(writeWav(song, 400));
    const QString entry = AddSongs::entryForPath(song);
    ScriptedPrompter prompter;
    {
        WindowFixture window;
        window.setPrompter(&prompter);
        window.Load();
        window.model().addEntry(entry);
        window.findChild<QCheckBox *>(QStringLiteral("chkResume"))->click();
        window.resume().flush();
        QVERIFY(window.resume().LastWriteSucceeded());
        window.close();
    }
    // In the home folder itself, under the name its bytes give.
    QVERIFY(existsByBytes(m_home + "/.local/share/Lyrette/LyrtRes.dat"));
    QVERIFY(existsByBytes(m_home + "/.config/Lyrette.ini"));

    WindowFixture again;
    again.setPrompter(&prompter);
    again.Load();
    QCOMPARE(again.model().entries(), QStringList{entry});
    QVERIFY(again.findChild<QCheckBox *>(QStringLiteral("chkResume"))->isChecked());
    // Only the notice of switching the option on was shown: no failure to write or read.
    QCOMPARE(prompter.texts(), QStringList{Resume::ResumeNotice()});
}

QTEST_MAIN(TestHomeFolder)
#include "test_homefolder.moc"
