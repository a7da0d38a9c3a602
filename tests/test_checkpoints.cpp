// Seeking from the song's channel-state checkpoints: a seek sends the synthesizer only what
// the nearest checkpoint kept and the events after it, however long the song, and leaves the
// channels as sending every earlier event would.
#include "media/checkpoints.h"
#include "media/fluidlog.h"
#include "media/midifile.h"
#include "media/samplerate.h"
#include "media/sequencer.h"
#include "media/soundfonthost.h"
#include "support/midiwriter.h"
#include "support/testsupport.h"

#include <QtTest>

#include <fluidsynth.h>

#include <algorithm>
#include <memory>
#include <array>
#include <random>

namespace {

// A song of `bars` bars at one quarter a second (480 ticks): an instrument and a volume at the
// start, then in every bar a chord held through it, modulation and pitch bend sweeps and a
// note on the drums: 100 events a bar.
QByteArray steadySong(int bars)
{
    MidiWriter song(1, 480);
    const int t = song.addTrack();
    song.programChange(t, 0, 0, 73);
    song.controlChange(t, 0, 0, 7, 90);
    for (int bar = 0; bar < bars; ++bar) {
        const quint32 start = quint32(bar) * 1920;
        for (int key : {60, 64, 67})
            song.note(t, start, 1900, 0, key, 80);
        song.note(t, start, 100, 9, 36, 100);
        for (int step = 0; step < 46; ++step) {
            song.controlChange(t, start + quint32(step) * 40, 0, 1, step * 2);
            song.pitchBend(t, start + quint32(step) * 40 + 20, 0, 8192 + step * 50);
        }
    }
    return song.bytes();
}

// What a sequencer sends a fresh synthesizer for an event before the place: everything but
// the notes.
void sendState(fluid_synth_t *synth, const MidiSong &song, const MidiEvent &event)
{
    const int channel = event.status & 0x0F;
    const int d1 = std::min<int>(event.data1, 127);
    const int d2 = std::min<int>(event.data2, 127);
    switch (event.status & 0xF0) {
    case 0xA0: fluid_synth_key_pressure(synth, channel, d1, d2); break;
    case 0xB0: fluid_synth_cc(synth, channel, d1, d2); break;
    case 0xC0: fluid_synth_program_change(synth, channel, d1); break;
    case 0xD0: fluid_synth_channel_pressure(synth, channel, d1); break;
    case 0xE0: fluid_synth_pitch_bend(synth, channel, d1 | (d2 << 7)); break;
    case 0xF0:
        fluid_synth_sysex(synth, song.sysexData(event), song.sysexSize(event), nullptr, nullptr,
                          nullptr, 0);
        break;
    default: break;
    }
}

// Every channel's controllers, program, pitch bend and bend range, and the preset it plays, as
// FluidSynth has them.
QStringList channelState(fluid_synth_t *synth)
{
    QStringList state;
    for (int channel = 0; channel < 16; ++channel) {
        QString line = QStringLiteral("%1:").arg(channel);
        for (int n = 0; n < 128; ++n) {
            int value = 0;
            fluid_synth_get_cc(synth, channel, n, &value);
            line += QStringLiteral(" %1").arg(value);
        }
        int font = 0, bank = 0, program = 0, bend = 0, range = 0;
        fluid_synth_get_program(synth, channel, &font, &bank, &program);
        fluid_synth_get_pitch_bend(synth, channel, &bend);
        fluid_synth_get_pitch_wheel_sens(synth, channel, &range);
        fluid_preset_t *preset = fluid_synth_get_channel_preset(synth, channel);
        state << line + QStringLiteral(" | bank %1 program %2 bend %3 range %4 preset %5:%6")
                            .arg(bank).arg(program).arg(bend).arg(range)
                            .arg(preset ? fluid_preset_get_banknum(preset) : -1)
                            .arg(preset ? fluid_preset_get_num(preset) : -1);
    }
    return state;
}

void trackNote(quint8 held[16][128], const MidiEvent &event)
{
    const int type = event.status & 0xF0;
    const int channel = event.status & 0x0F;
    if (type == 0x90 || type == 0x80)
        held[channel][std::min<int>(event.data1, 127)] =
            type == 0x90 ? quint8(std::min<int>(event.data2, 127)) : 0;
    else if (type == 0xB0 && (event.data1 == 120 || event.data1 >= 123))
        std::fill_n(held[channel], 128, 0);
}

QStringList heldNotes(quint8 held[16][128])
{
    QStringList notes;
    for (int channel = 0; channel < 16; ++channel)
        for (int key = 0; key < 128; ++key)
            if (held[channel][key])
                notes << QStringLiteral("%1/%2/%3").arg(channel).arg(key).arg(held[channel][key]);
    return notes;
}

} // namespace

class TestCheckpoints : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestEnvironment> m_env;
    fluid_settings_t *m_settings = nullptr;
    // Holds the small SoundFont that every synthesizer of the tests shares.
    fluid_synth_t *m_loader = nullptr;
    fluid_sfont_t *m_sfont = nullptr;

    // A synthesizer with the SoundFont, which takes both bank selects (MMA): bank 128, the
    // drum kits, can be chosen on any channel, so a program chosen from the wrong bank shows.
    fluid_synth_t *newSynth()
    {
        fluid_synth_t *synth = new_fluid_synth(m_settings);
        fluid_synth_add_sfont(synth, m_sfont);
        return synth;
    }
    void deleteSynth(fluid_synth_t *synth)
    {
        fluid_synth_remove_sfont(synth, m_sfont);
        delete_fluid_synth(synth);
    }

private slots:
    void initTestCase()
    {
        m_env = std::make_unique<TestEnvironment>();
        quietFluidSynth();
        m_settings = new_fluid_settings();
        fluid_settings_setstr(m_settings, "synth.midi-bank-select", "mma");
        fluid_settings_setint(m_settings, "synth.reverb.active", 0);
        fluid_settings_setint(m_settings, "synth.chorus.active", 0);
        m_loader = new_fluid_synth(m_settings);
        const int id = fluid_synth_sfload(m_loader, qPrintable(TestEnvironment::smallSoundFont()), 0);
        QVERIFY(id >= 0);
        m_sfont = fluid_synth_get_sfont_by_id(m_loader, id);
    }
    void cleanupTestCase()
    {
        delete_fluid_synth(m_loader);
        delete_fluid_settings(m_settings);
    }

    void seekReplaysOnlyFromTheNearestCheckpoint_data();
    void seekReplaysOnlyFromTheNearestCheckpoint();
    void checkpointsLeaveTheChannelsAsEveryEventBefore_data();
    void checkpointsLeaveTheChannelsAsEveryEventBefore();
};

void TestCheckpoints::seekReplaysOnlyFromTheNearestCheckpoint_data()
{
    QTest::addColumn<int>("bars");
    QTest::newRow("3 checkpoints long") << 250;   // 25,000 events
    QTest::newRow("48 checkpoints long") << 4000; // 400,000 events
}

void TestCheckpoints::seekReplaysOnlyFromTheNearestCheckpoint()
{
    QFETCH(int, bars);
    const QString path = m_env->path(QStringLiteral("steady%1.mid").arg(bars));
    QVERIFY(writeFile(path, steadySong(bars)));
    SoundFontHost host;
    host.load(true);
    QCOMPARE(host.state(), SoundFontHost::Ready);
    QString error;
    std::unique_ptr<Sequencer> sequencer = Sequencer::open(path, host, &error);
    QVERIFY2(sequencer, qPrintable(error));
    QVERIFY(sequencer->attach());
    QCOMPARE(sequencer->replayedEvents(), 0);

    // Into the last bars, and near the start: what is sent does not grow with what came before.
    const qint64 barMs = 4000;
    for (qint64 ms : {sequencer->lengthMs() - barMs - 1500, sequencer->lengthMs() - 700, qint64(2500)}) {
        const std::unique_ptr<Device::Seek> seek = sequencer->prepareSeek(ms);
        QVERIFY(seek);
        sequencer->seek(*seek);
        const qsizetype before = qsizetype(ms / barMs) * 100;
        QVERIFY2(sequencer->replayedEvents() <= SongCheckpoints::kInterval + 16,
                 qPrintable(QStringLiteral("%1 events replayed for a seek to %2 ms, %3 before it")
                                .arg(sequencer->replayedEvents()).arg(ms).arg(before)));
        QVERIFY(sequencer->replayedEvents() > 0);
        QCOMPARE(sequencer->positionMs(), ms);
    }
}

void TestCheckpoints::checkpointsLeaveTheChannelsAsEveryEventBefore_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("interval");
    QTest::newRow("checkpoints every 50 events") << 1 << 50;
    QTest::newRow("every 7, another song") << 2 << 7;
    QTest::newRow("every 300") << 3 << 300;
}

void TestCheckpoints::checkpointsLeaveTheChannelsAsEveryEventBefore()
{
    QFETCH(int, seed);
    QFETCH(int, interval);
    // A song of everything that sets a channel's state, at random: controllers (bank selects,
    // parameter numbers and data entry among them), resets of all controllers, programs, pitch
    // bends, pressures, notes, modes and system exclusive resets and drum parts.
    std::mt19937 random{quint32(seed)};
    const auto pick = [&random](int n) { return int(random() % quint32(n)); };
    const int controllers[] = {0, 1, 6, 7, 10, 11, 32, 38, 64, 91, 96, 97, 98, 99, 100, 101,
                               120, 121, 123, 124, 125, 126, 127};
    const QByteArray sysex[] = {
        QByteArray("\xF0\x05\x7E\x7F\x09\x01\xF7", 7),                         // GM on
        QByteArray("\xF0\x0A\x41\x10\x42\x12\x40\x00\x7F\x00\x41\xF7", 12),    // GS reset
        QByteArray("\xF0\x0A\x41\x10\x42\x12\x40\x13\x15\x02\x17\xF7", 12),    // part 4: drums
        QByteArray("\xF0\x0A\x41\x10\x42\x12\x40\x13\x15\x00\x18\xF7", 12),    // part 4: normal
    };
    MidiWriter writer(0, 480);
    const int t = writer.addTrack();
    const int channels[] = {0, 1, 3, 9};
    for (quint32 tick = 0; tick < 3000; ++tick) {
        const int channel = channels[pick(4)];
        switch (pick(16)) {
        case 0:
        case 1:
        case 2: {
            const int n = controllers[pick(int(std::size(controllers)))];
            if (n < 120 || pick(8) == 0) // the resets and modes now and then
                writer.controlChange(t, tick, channel, n, pick(128));
            break;
        }
        case 3: writer.programChange(t, tick, channel, pick(128)); break;
        case 4:
            // A bank (128: the drum kits), then a program chosen from it.
            writer.controlChange(t, tick, channel, 0, pick(2));
            if (pick(2) == 0)
                writer.controlChange(t, tick, channel, 32, pick(4) == 0 ? 1 : 0);
            writer.programChange(t, tick, channel, pick(2) == 0 ? 8 * pick(4) : pick(128));
            break;
        case 5: {
            // A parameter number that means something (bend range, tunings; a generator),
            // then its value.
            const bool nrpn = pick(4) == 0;
            writer.controlChange(t, tick, channel, nrpn ? 99 : 101, nrpn ? 120 : pick(3) == 0 ? 127 : 0);
            writer.controlChange(t, tick, channel, nrpn ? 98 : 100, nrpn ? pick(8) : pick(3));
            if (pick(2) == 0)
                writer.controlChange(t, tick, channel, 38, pick(128));
            writer.controlChange(t, tick, channel, 6, pick(24));
            break;
        }
        case 6: writer.pitchBend(t, tick, channel, pick(16384)); break;
        case 7: writer.raw(t, tick, QByteArray(1, char(0xD0 | channel)) + char(pick(128))); break;
        case 8:
            writer.raw(t, tick, QByteArray(1, char(0xA0 | channel)) + char(60 + pick(8))
                                    + char(pick(128)));
            break;
        case 9:
            if (pick(20) == 0)
                writer.raw(t, tick, sysex[pick(4)]);
            break;
        default:
            if (pick(2) == 0)
                writer.noteOn(t, tick, channel, 60 + pick(8), 1 + pick(127));
            else
                writer.noteOff(t, tick, channel, 60 + pick(8));
            break;
        }
    }
    const MidiSong song = ReadMidiSong(writer.bytes());
    QVERIFY(song.info.valid);
    const SongCheckpoints checkpoints(song, interval);
    QCOMPARE(checkpoints.count(), (song.events.size() + interval - 1) / interval);

    quint8 held[16][128] = {};
    fluid_synth_t *everything = newSynth();
    for (qsizetype target = 0; target <= song.events.size(); ++target) {
        // Every few events, and on both sides of every checkpoint.
        const qsizetype phase = target % interval;
        if (target % 13 == 0 || phase == 0 || phase == interval - 1 || target == song.events.size()) {
            const SongCheckpoints::Start start = checkpoints.startBefore(target);
            QVERIFY(start.from <= target);
            QVERIFY(target - start.from < interval || target == song.events.size());
            fluid_synth_t *fromCheckpoint = newSynth();
            quint8 heldThere[16][128] = {};
            for (const SongCheckpoints::Held &note : start.held)
                heldThere[note.channel][note.key] = note.velocity;
            for (qsizetype i : start.state)
                sendState(fromCheckpoint, song, song.events[i]);
            const std::vector<bool> superseded =
                SongCheckpoints::superseded(song, start.from, target);
            for (qsizetype i = start.from; i < target; ++i) {
                trackNote(heldThere, song.events[i]);
                if (!superseded[size_t(i - start.from)])
                    sendState(fromCheckpoint, song, song.events[i]);
            }
            const QStringList expected = channelState(everything);
            const QStringList got = channelState(fromCheckpoint);
            deleteSynth(fromCheckpoint);
            for (int channel = 0; channel < 16; ++channel)
                QVERIFY2(got[channel] == expected[channel],
                         qPrintable(QStringLiteral("before event %1:\n%2\ncontinuous play:\n%3")
                                        .arg(target).arg(got[channel], expected[channel])));
            QCOMPARE(heldNotes(heldThere), heldNotes(held));
        }
        if (target < song.events.size()) {
            trackNote(held, song.events[target]);
            sendState(everything, song, song.events[target]);
        }
    }
    deleteSynth(everything);
}

QTEST_GUILESS_MAIN(TestCheckpoints)
#include "test_checkpoints.moc"
