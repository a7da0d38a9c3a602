// The resume file's writer: rewrites off the window's thread, merged when they come quickly,
// never older than the list once flushed, and failures told.
#include "app/resumewriter.h"
#include "support/filesizelimit.h"
#include "support/testsupport.h"

#include <QtTest>

class TestResumeWriter : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }

    void burstLeavesTheLastRewrite();
    void flushWaitsForTheRewriteOnItsWay();
    void destroyingWritesWhatWaits();
    void failureIsToldAndKeepsTheOldFile();

private:
    static QStringList lines(int index, int entries);
    std::unique_ptr<TestEnvironment> m_env;
};

QStringList TestResumeWriter::lines(int index, int entries)
{
    QStringList out{QStringLiteral("[Index]%1").arg(index), QStringLiteral("[Continuous]0"),
                    QStringLiteral("[Random]0")};
    for (int i = 0; i < entries; ++i)
        out << QStringLiteral("song%1.mid            /music/").arg(i, 6, 10, QLatin1Char('0'));
    return out;
}

void TestResumeWriter::burstLeavesTheLastRewrite()
{
    const QString path = m_env->path(QStringLiteral("burst/LyrtRes.dat"));
    ResumeWriter writer;
    QSignalSpy written(&writer, &ResumeWriter::written);
    // A long list, so that rewrites queue up behind the one being written; the lists are made
    // beforehand, so that the burst comes as fast as selections do.
    std::vector<QStringList> burst;
    for (int index = 0; index < 200; ++index) {
        QStringList next = index ? burst.back() : lines(0, 20000);
        next[0] = QStringLiteral("[Index]%1").arg(index);
        burst.push_back(next);
    }
    for (const QStringList &next : burst)
        writer.write(path, next);
    QVERIFY(writer.flush());
    const QByteArray bytes = readFile(path);
    QVERIFY(bytes.startsWith("[Index]199\r\n"));
    QCOMPARE(bytes.count('\n'), 20003);
    // Merged: far fewer rewrites than requests, the last one always among them.
    QTRY_VERIFY(!written.isEmpty());
    QVERIFY(written.size() < 200);
}

void TestResumeWriter::flushWaitsForTheRewriteOnItsWay()
{
    const QString path = m_env->path(QStringLiteral("flush/LyrtRes.dat"));
    ResumeWriter writer;
    writer.write(path, lines(3, 50000));
    QVERIFY(writer.flush());
    QVERIFY(readFile(path).startsWith("[Index]3\r\n"));
    // Nothing waits: flush returns at once with the same result.
    QVERIFY(writer.flush());
}

void TestResumeWriter::destroyingWritesWhatWaits()
{
    const QString path = m_env->path(QStringLiteral("end/LyrtRes.dat"));
    {
        ResumeWriter writer;
        writer.write(path, lines(1, 30000));
        writer.write(path, lines(2, 30000));
    }
    QVERIFY(readFile(path).startsWith("[Index]2\r\n"));
}

void TestResumeWriter::failureIsToldAndKeepsTheOldFile()
{
    const QString path = m_env->path(QStringLiteral("full/LyrtRes.dat"));
    QVERIFY(writeFile(path, "[Index]0\r\n[Continuous]0\r\n[Random]0\r\nold.mid  /x/\r\n"));
    const QByteArray before = readFile(path);
    ResumeWriter writer;
    QSignalSpy written(&writer, &ResumeWriter::written);
    QString error;
    {
        const FileSizeLimit full(4096);
        writer.write(path, lines(5, 1000));
        QVERIFY(!writer.flush(&error));
    }
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFile(path), before);
    QTRY_COMPARE(written.size(), 1);
    QCOMPARE(written.first().at(0).toBool(), false);
}

QTEST_MAIN(TestResumeWriter)
#include "test_resumewriter.moc"
