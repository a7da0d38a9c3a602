// The media player while its SoundFont or its song is still loading, and what it tells of a
// file that cannot be played. A player loads the SoundFont at its first MIDI open; on the
// manual output it waits for it there, so these players use outputs of their own that let the
// load run on its thread.

#include "media/audiooutput.h"
#include "media/mediaplayer.h"
#include "media/transport.h"
#include "support/mediasupport.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"

#include <QDir>
#include <QLoggingCategory>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

namespace {
// The warning a file that cannot be played leaves in the log.
QRegularExpression cannotPlayLine(const QString &path, const QString &reason)
{
    return QRegularExpression(QStringLiteral("^cannot play %1: %2$")
                                  .arg(QRegularExpression::escape(path),
                                       reason.isEmpty() ? QStringLiteral(".+")
                                                        : QRegularExpression::escape(reason)));
}

struct LogLine {
    QtMsgType type;
    QString category;
    QString text;
};
QList<LogLine> *g_log = nullptr;
} // namespace


class TestMediaLoading : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    QString m_song;
    int m_made = 0;                // outputs made
    std::atomic<int> m_played{0};  // frames of a song that reached an output

    std::unique_ptr<MediaPlayer> loadingPlayer()
    {
        auto player = std::make_unique<MediaPlayer>();
        player->setOutputFactory([this] {
            ++m_made;
            return std::make_shared<NowhereOutput>(&m_played);
        });
        return player;
    }

    static QList<MediaPlayer::State> told(const QSignalSpy &states)
    {
        QList<MediaPlayer::State> seen;
        for (const QList<QVariant> &args : states)
            seen << args.first().value<MediaPlayer::State>();
        return seen;
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<TestEnvironment>();
        MidiWriter song(0, 480);
        const int t = song.addTrack();
        song.note(t, 0, 480, 0, 60);
        m_song = m_env->path(QStringLiteral("song.mid"));
        QVERIFY(song.save(m_song));
    }

    QByteArray badTempoSong()
    {
        // A tempo change of two bytes where it takes three.
        MidiWriter song(0, 480);
        const int t = song.addTrack();
        song.raw(t, 0, QByteArray("\xFF\x51\x02\x07\xA1", 5));
        song.note(t, 0, 480, 0, 60);
        return song.bytes();
    }

    void init()
    {
        m_made = 0;
        m_played = 0;
    }
    void cleanup() { QTRY_COMPARE(OutputThread::running(), 0); }

    // A play() that came while the SoundFont loaded starts the song once it is there. The
    // output does not wait for the SoundFont: it is made, and opens, while the load runs.
    void playWhileLoadingPlaysOnceLoaded()
    {
        std::unique_ptr<MediaPlayer> player = loadingPlayer();
        QSignalSpy states(player.get(), &MediaPlayer::stateChanged);
        QVERIFY(player->open(m_song, MediaPlayer::Kind::Midi));
        QCOMPARE(player->state(), MediaPlayer::State::Loading);
        QCOMPARE(m_made, 1);
        QCOMPARE(player->length(), 500);
        player->play();
        QCOMPARE(player->state(), MediaPlayer::State::Loading);

        QTRY_COMPARE_WITH_TIMEOUT(player->state(), MediaPlayer::State::Playing, 5000);
        QCOMPARE(told(states), (QList<MediaPlayer::State>{MediaPlayer::State::Loading,
                                                          MediaPlayer::State::Playing}));
        QTRY_VERIFY(m_played > 0);
        QCOMPARE(m_made, 1);
    }

    // A program that gave up waiting for a song to start closes it: the play() that waited
    // for the SoundFont must not start anything once it has loaded, neither the closed song
    // nor the next one opened meanwhile; that one plays when it is told to.
    void closeWhileLoadingForgetsThePendingPlay()
    {
        std::unique_ptr<MediaPlayer> player = loadingPlayer();
        QSignalSpy states(player.get(), &MediaPlayer::stateChanged);
        player->open(m_song, MediaPlayer::Kind::Midi);
        QCOMPARE(player->state(), MediaPlayer::State::Loading);
        player->play();
        QCOMPARE(player->state(), MediaPlayer::State::Loading);
        player->close();
        QCOMPARE(player->state(), MediaPlayer::State::Closed);
        player->open(m_song, MediaPlayer::Kind::Midi);
        QCOMPARE(player->state(), MediaPlayer::State::Loading);

        QTRY_COMPARE_WITH_TIMEOUT(player->state(), MediaPlayer::State::Stopped, 5000);
        QTest::qWait(20);
        QCOMPARE(player->state(), MediaPlayer::State::Stopped);
        QCOMPARE(m_played, 0);
        QCOMPARE(told(states),
                 (QList<MediaPlayer::State>{MediaPlayer::State::Loading, MediaPlayer::State::Closed,
                                            MediaPlayer::State::Loading,
                                            MediaPlayer::State::Stopped}));

        player->play();
        QTRY_COMPARE(player->state(), MediaPlayer::State::Playing);
        QTRY_VERIFY(m_played > 0);
        QCOMPARE(m_made, 1); // one output for both songs
    }

    // A new open() while loading forgets the play() too: it was meant for the other song.
    void openWhileLoadingForgetsThePendingPlay()
    {
        std::unique_ptr<MediaPlayer> player = loadingPlayer();
        player->open(m_song, MediaPlayer::Kind::Midi);
        player->play();
        player->open(m_song, MediaPlayer::Kind::Midi);
        QCOMPARE(player->state(), MediaPlayer::State::Loading);
        QTRY_COMPARE_WITH_TIMEOUT(player->state(), MediaPlayer::State::Stopped, 5000);
        QTest::qWait(20);
        QCOMPARE(player->state(), MediaPlayer::State::Stopped);
        QCOMPARE(m_played, 0);
    }

    // A player that goes while its SoundFont loads waits for the loader, which would otherwise
    // write into a synthesizer host that is gone; no finished() or state comes after.
    void playerGoesWhileLoading()
    {
        std::unique_ptr<MediaPlayer> player = loadingPlayer();
        QSignalSpy states(player.get(), &MediaPlayer::stateChanged);
        player->open(m_song, MediaPlayer::Kind::Midi);
        player->play();
        QCOMPARE(player->state(), MediaPlayer::State::Loading);
        player.reset();
        QTest::qWait(50); // the loader's queued report, were it to come, comes now
        QCOMPARE(m_played, 0);

        // The next player loads afresh and plays.
        player = loadingPlayer();
        player->open(m_song, MediaPlayer::Kind::Midi);
        player->play();
        QTRY_COMPARE_WITH_TIMEOUT(player->state(), MediaPlayer::State::Playing, 5000);
        QTRY_VERIFY(m_played > 0);
        QCOMPARE(m_made, 2);
    }

    // A file that cannot be played leaves the player Closed, as ever, and says why: lastError()
    // has the reason and the log a warning naming the file and the reason. A song read on a
    // thread of its own (over a megabyte) turns out unplayable after open() has returned, and
    // says so then. The next file that opens clears the reason.
    void cannotPlayTellsWhy_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("bytes"); // null: no such file
        QTest::addColumn<MediaPlayer::Kind>("kind");
        QTest::addColumn<QString>("reason"); // "": whatever libsndfile says, but something

        const QByteArray text("This is not a MIDI file at all, just text.\n");
        QTest::newRow("not a MIDI file")
            << "text.mid" << text << MediaPlayer::Kind::Midi << "not a MIDI file: no MThd header";
        QTest::newRow("a MIDI track that is wrong")
            << "tempo.mid" << badTempoSong() << MediaPlayer::Kind::Midi
            << "track 1: meta event 51 has length 2, not 3";
        QTest::newRow("no such MIDI file")
            << "missing.mid" << QByteArray() << MediaPlayer::Kind::Midi << "not a file";
        QTest::newRow("a long file read aside, not MIDI")
            << "long.mid" << text.repeated(30000) << MediaPlayer::Kind::Midi
            << "not a MIDI file: no MThd header";
        QTest::newRow("not a WAV file") << "text.wav" << text << MediaPlayer::Kind::Wave << "";
        QTest::newRow("no such WAV file")
            << "missing.wav" << QByteArray() << MediaPlayer::Kind::Wave << "not a file";
    }

    void cannotPlayTellsWhy()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, bytes);
        QFETCH(MediaPlayer::Kind, kind);
        QFETCH(QString, reason);
        const QString path = m_env->path(name);
        QFile::remove(path);
        if (!bytes.isNull()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write(bytes), bytes.size());
        }
        std::unique_ptr<MediaPlayer> player = loadingPlayer();
        QTest::ignoreMessage(QtWarningMsg, cannotPlayLine(path, reason));
        const bool opened = player->open(path, kind);
        // Only the long file is known to be unplayable after open() has returned.
        QCOMPARE(opened, bytes.size() > (1 << 20));
        QTRY_COMPARE(player->state(), MediaPlayer::State::Closed);
        if (reason.isEmpty())
            QVERIFY(!player->lastError().isEmpty());
        else
            QCOMPARE(player->lastError(), reason);
        player->close();
        QVERIFY(!player->lastError().isEmpty());

        QVERIFY(player->open(m_song, MediaPlayer::Kind::Midi));
        QCOMPARE(player->lastError(), QString());
        QTRY_COMPARE_WITH_TIMEOUT(player->state(), MediaPlayer::State::Stopped, 5000);
        QCOMPARE(player->lastError(), QString());
    }

    // A song whose only SoundFont cannot be read: each SoundFont is named in the log as it
    // fails, and the song, Closed once that is known, says it has none to play on.
    void noReadableSoundFontTellsWhy()
    {
        // Away from the songs: a SoundFont beside a song is one it may play on.
        QVERIFY(QDir().mkpath(m_env->path(QStringLiteral("fonts"))));
        const QString broken = m_env->path(QStringLiteral("fonts/broken.sf2"));
        {
            QFile file(broken);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("RIFF\x04\x00\x00\x00sfbk");
        }
        MediaPlayer::setSoundFontPath(broken);
        const auto restore = qScopeGuard([broken] {
            MediaPlayer::setSoundFontPath(TestEnvironment::smallSoundFont());
            QFile::remove(broken);
        });
        std::unique_ptr<MediaPlayer> player = loadingPlayer();
        QTest::ignoreMessage(QtWarningMsg, qPrintable(QStringLiteral("SoundFont %1 cannot be read").arg(broken)));
        const QString reason = QStringLiteral("none of the SoundFonts it may play on can be read");
        QTest::ignoreMessage(QtWarningMsg, cannotPlayLine(m_song, reason));
        player->open(m_song, MediaPlayer::Kind::Midi);
        QTRY_COMPARE_WITH_TIMEOUT(player->state(), MediaPlayer::State::Closed, 5000);
        QCOMPARE(player->lastError(), reason);
        QVERIFY(player->lacksSoundFont());
    }

    // The messages are under "lyrette.media": its warnings are on by default, what helps a
    // maintainer (the SoundFont a song plays on) only once the rules turn its debug on.
    void logCategory()
    {
        QList<LogLine> log;
        g_log = &log;
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType type, const QMessageLogContext &context, const QString &text) {
                g_log->append({type, QString::fromLatin1(context.category), text});
            });
        const auto restore = qScopeGuard([previous] {
            qInstallMessageHandler(previous);
            QLoggingCategory::setFilterRules(QString());
            g_log = nullptr;
        });
        const QString missing = m_env->path(QStringLiteral("nowhere.mid"));
        const auto linesOf = [&log](QtMsgType type) {
            QStringList lines;
            for (const LogLine &line : std::as_const(log))
                if (line.type == type && line.category == QLatin1String("lyrette.media"))
                    lines << line.text;
            return lines;
        };
        {
            std::unique_ptr<MediaPlayer> player = loadingPlayer();
            QVERIFY(!player->open(missing, MediaPlayer::Kind::Midi));
            QVERIFY(player->open(m_song, MediaPlayer::Kind::Midi));
            QTRY_COMPARE_WITH_TIMEOUT(player->state(), MediaPlayer::State::Stopped, 5000);
        }
        QCOMPARE(linesOf(QtWarningMsg), QStringList{QStringLiteral("cannot play %1: not a file").arg(missing)});
        QCOMPARE(linesOf(QtDebugMsg), QStringList());

        log.clear();
        QLoggingCategory::setFilterRules(QStringLiteral("lyrette.media.debug=true"));
        {
            std::unique_ptr<MediaPlayer> player = loadingPlayer();
            QVERIFY(player->open(m_song, MediaPlayer::Kind::Midi));
            QTRY_COMPARE_WITH_TIMEOUT(player->state(), MediaPlayer::State::Stopped, 5000);
        }
        const QStringList debug = linesOf(QtDebugMsg);
        QVERIFY2(debug.contains(QStringLiteral("%1 waits for SoundFont %2")
                                    .arg(m_song, TestEnvironment::smallSoundFont())),
                 qPrintable(debug.join(QLatin1Char('\n'))));
    }

    // With the SoundFont in, a song whose instruments are not is Loading until the loader
    // thread has read their samples: once it says Playing, the output plays every program the
    // song chooses as that instrument sounds, none of them waiting to be read. The frames are
    // taken from the transport as a real output's thread takes them.
    void staysLoadingUntilItsInstrumentsAreIn()
    {
        std::atomic<OutputFeed *> feed{nullptr};
        MediaPlayer player;
        player.setOutputFactory([&feed] { return std::make_shared<HandOutput>(feed); });
        QVERIFY(player.open(m_song, MediaPlayer::Kind::Midi));
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MediaPlayer::State::Stopped, 5000);
        const int programs[] = {40, 73, 19, 56, 24};
        const auto song = [](const QList<int> &list) {
            MidiWriter writer(0, 500);
            const int t = writer.addTrack();
            for (int i = 0; i < list.size(); ++i) {
                writer.programChange(t, quint32(i * 500), 0, list[i]);
                writer.note(t, quint32(i * 500 + 10), 400, 0, 60 + 3 * i, 110);
            }
            return writer;
        };
        const QString path = m_env->path(QStringLiteral("programs.mid"));
        QVERIFY(song({programs[0], programs[1], programs[2], programs[3], programs[4]}).save(path));
        QSignalSpy states(&player, &MediaPlayer::stateChanged);
        QVERIFY(player.open(path, MediaPlayer::Kind::Midi));
        QCOMPARE(player.state(), MediaPlayer::State::Loading);
        player.play();
        QTRY_COMPARE_WITH_TIMEOUT(player.state(), MediaPlayer::State::Playing, 5000);
        QCOMPARE(told(states), (QList<MediaPlayer::State>{MediaPlayer::State::Loading,
                                                          MediaPlayer::State::Playing}));
        QTRY_VERIFY(feed.load());
        const int rate = MediaPlayer::sampleRate();
        QVector<float> heard(2 * rate * 5 / 2);
        for (int at = 0; at + 2048 <= heard.size() / 2; at += 2048)
            feed.load()->render(heard.data() + 2 * at, heard.data() + 2 * at + 1, 2, 2048);

        // Each part as it sounds alone, on a player that loads everything before it plays.
        for (int i = 0; i < 5; ++i) {
            MediaPlayer alone;
            QList<int> before;
            for (int j = 0; j < i; ++j)
                before << 0;
            const QString partPath = m_env->path(QStringLiteral("part.mid"));
            QVERIFY(song(before << programs[i]).save(partPath));
            alone.open(partPath, MediaPlayer::Kind::Midi);
            alone.play();
            const QVector<float> reference = alone.pullFrames(rate * (i + 1) / 2);
            const int from = rate * i / 2 + rate * 30 / 1000;
            const double alike = spectrumLikeness(heard, from, reference, from);
            QVERIFY2(alike > 0.95, qPrintable(QStringLiteral("program %1: %2").arg(programs[i]).arg(alike)));
        }
    }
};

QTEST_MAIN(TestMediaLoading)
#include "test_media_loading.moc"
