// The media control while the SoundFont is still loading. A program of its own: the SoundFont
// is loaded once a run, so only a fresh run sees it loading.

#include "platform/media/audiooutput.h"
#include "platform/media/mediacontrol.h"
#include "platform/media/soundfonthost.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"

#include <QSignalSpy>
#include <QTest>

namespace {

// Sound that goes nowhere, as the real output's would, without a sound server.
class NowhereOutput : public Output
{
public:
    explicit NowhereOutput(int &opened) : m_opened(opened) {}
    bool open() override
    {
        ++m_opened;
        return true;
    }

private:
    int &m_opened;
};

} // namespace

class TestMediaLoading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { m_env = std::make_unique<TestEnvironment>(); }

    // A program that gave up waiting for a song to start closes it: the "play" that waited
    // for the SoundFont must not start anything once it has loaded, neither the closed song
    // nor the next one opened meanwhile; that one plays when it is told to.
    void closeWhileLoadingForgetsThePendingPlay()
    {
        QCOMPARE(SoundFontHost::instance().state(), SoundFontHost::Idle);
        MidiWriter song(0, 480);
        const int t = song.addTrack();
        song.note(t, 0, 480, 0, 60);
        const QString path = m_env->path(QStringLiteral("song.mid"));
        QVERIFY(song.save(path));

        MediaControl mmc;
        int opened = 0;
        // Not the manual output: that one waits for the SoundFont in "open".
        mmc.setOutputFactory([&opened](Transport &) { return std::make_unique<NowhereOutput>(opened); });
        QSignalSpy modes(&mmc, &MediaControl::ModeChange);
        QSignalSpy loaded(&SoundFontHost::instance(), &SoundFontHost::finished);
        mmc.setFileName(path);
        mmc.setDeviceType(QStringLiteral("sequencer"));
        mmc.setCommand(QStringLiteral("open"));
        QCOMPARE(mmc.Mode(), int(MediaControl::ModeOpen));
        mmc.setCommand(QStringLiteral("play"));
        QCOMPARE(mmc.Mode(), int(MediaControl::ModeOpen));
        mmc.setCommand(QStringLiteral("close"));
        QCOMPARE(mmc.Mode(), int(MediaControl::ModeNotOpen));
        mmc.setCommand(QStringLiteral("open"));
        QCOMPARE(mmc.Mode(), int(MediaControl::ModeOpen));

        QVERIFY(loaded.count() == 1 || loaded.wait(5000));
        QCOMPARE(SoundFontHost::instance().state(), SoundFontHost::Ready);
        QCOMPARE(mmc.Mode(), int(MediaControl::ModeStopped));
        QCOMPARE(opened, 0);
        for (const QList<QVariant> &args : modes)
            QVERIFY(args.first().toInt() != MediaControl::ModePlaying);

        mmc.setCommand(QStringLiteral("play"));
        QCOMPARE(mmc.Mode(), int(MediaControl::ModePlaying));
        QCOMPARE(opened, 1);
    }

private:
    std::unique_ptr<TestEnvironment> m_env;
};

QTEST_MAIN(TestMediaLoading)
#include "test_media_loading.moc"
