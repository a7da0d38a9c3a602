#include "platform/media/sequencer.h"

#include "platform/media/samplerate.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace {
// The longest a song's last notes may ring out after its last event before it counts as ended.
constexpr int kMaxReleaseMs = 2000;

// Songs are kilobytes; the densest note-for-note files in circulation are tens of megabytes.
// Beyond this the file, its rewritten copy and the player's parsed events would take gigabytes.
constexpr qint64 kMaxFileBytes = qint64(64) << 20;

// Every voice off at once, and the reverb and chorus emptied: switching an effect off and on
// clears what it still holds, which would otherwise ring on after a cut.
void silence(fluid_synth_t *synth)
{
    fluid_synth_all_sounds_off(synth, -1);
    fluid_synth_reverb_on(synth, -1, 0);
    fluid_synth_chorus_on(synth, -1, 0);
    fluid_synth_reverb_on(synth, -1, 1);
    fluid_synth_chorus_on(synth, -1, 1);
}
} // namespace

std::unique_ptr<Sequencer> Sequencer::open(const QString &path, SoundFontHost &host,
                                           QString *error)
{
    // A FIFO or a device would block or never end: only a regular file (a link to one too).
    const QFileInfo info(path);
    if (!info.isFile()) {
        *error = QStringLiteral("not a file");
        return nullptr;
    }
    if (info.size() > kMaxFileBytes) {
        *error = QStringLiteral("too big for a MIDI file");
        return nullptr;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return nullptr;
    }
    std::unique_ptr<Sequencer> seq(new Sequencer(host));
    // Read no more than the cap, should the file grow meanwhile.
    const QByteArray bytes = file.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes) {
        *error = QStringLiteral("too big for a MIDI file");
        return nullptr;
    }
    seq->m_info = ReadMidiFileInfo(bytes);
    if (!seq->m_info.valid) {
        *error = seq->m_info.error;
        return nullptr;
    }
    // The player gets the song rewritten with one tick a millisecond: its tick is the song's
    // time, whatever tempo map or time division the file has.
    seq->m_playerBytes = MidiFileForPlayer(bytes);
    if (seq->m_playerBytes.isEmpty()) {
        *error = QStringLiteral("the file cannot be given to the player");
        return nullptr;
    }
    seq->m_lengthMs = qint64(std::llround(seq->m_info.lengthMs));
    return seq;
}

Sequencer::~Sequencer() = default; // detach() ran under the lock before

bool Sequencer::attach()
{
    m_synth = m_host.synth();
    if (!m_synth)
        return false;
    m_host.claim(this);
    rebuild();
    return m_player != nullptr;
}

void Sequencer::lose()
{
    dropPlayer();
    m_synth = nullptr;
    m_lost = true;
}

void Sequencer::detach()
{
    if (!m_synth)
        return;
    silence(m_synth);
    dropPlayer();
    m_host.release(this);
    m_synth = nullptr;
}

void Sequencer::dropPlayer()
{
    if (m_player)
        delete_fluid_player(m_player);
    m_player = nullptr;
}

void Sequencer::rebuild()
{
    dropPlayer();
    // A song never inherits programs, controllers or pitch bend: everything back to power-on.
    fluid_synth_system_reset(m_synth);
    silence(m_synth);
    m_player = new_fluid_player(m_synth);
    if (m_player
        && fluid_player_add_mem(m_player, m_playerBytes.constData(), size_t(m_playerBytes.size()))
               != FLUID_OK)
        dropPlayer();
    m_playing = false;
    m_paused = false;
    m_ended = false;
    m_lastEventPlayed = false;
    m_baseMs = 0;
    m_frames = 0;
    m_releaseFrames = 0;
}

qint64 Sequencer::positionMs() const
{
    if (m_ended)
        return m_lengthMs;
    const double ms = m_baseMs + double(m_frames) * 1000.0 / kSampleRate;
    return std::min(m_lengthMs, qint64(ms));
}

void Sequencer::start()
{
    if (!m_player || m_playing)
        return;
    if (m_ended) {
        rebuild();
    } else if (m_paused) {
        // Resumed as a seek to where it paused: the synthesizer comes back exactly as
        // continuous play has it there, and nothing of the time before the pause rings on.
        const double at = m_pausedMs;
        place(at);
        m_baseMs = at;
    }
    fluid_player_play(m_player);
    m_playing = true;
}

void Sequencer::pause()
{
    if (!m_player || !m_playing)
        return;
    m_pausedMs = double(positionMs());
    fluid_player_stop(m_player);
    silence(m_synth);
    m_playing = false;
    m_paused = true;
}

void Sequencer::rewind()
{
    if (m_player)
        rebuild();
}

void Sequencer::seek(qint64 ms)
{
    if (!m_player)
        return;
    const bool playing = m_playing;
    place(double(std::max<qint64>(ms, 0)));
    if (playing) {
        fluid_player_play(m_player);
        m_playing = true;
    }
}

void Sequencer::place(double ms)
{
    // A fresh player on a reset synthesizer, sought forward from 0, replays every program,
    // bank, controller and pitch bend up to the target and nothing that comes after it, in
    // either direction of the seek.
    rebuild();
    const qint64 tick = std::clamp<qint64>(qint64(ms), 0, m_lengthMs);
    if (tick > 0)
        fluid_player_seek(m_player, int(std::min<qint64>(tick, INT32_MAX)));
    m_baseMs = double(tick);
}

bool Sequencer::render(float *left, float *right, int step, int frames, bool)
{
    if (!m_player || m_ended) {
        for (int i = 0; i < frames; ++i)
            left[i * step] = right[i * step] = 0.f;
        return m_lost; // a song that lost the synthesizer did not end: it is gone
    }
    fluid_synth_write_float(m_synth, frames, left, 0, step, right, 0, step);
    m_frames += quint64(frames);
    if (!m_lastEventPlayed) {
        // The player itself reports DONE only seconds after the last event; its tick is exact.
        m_lastEventPlayed = fluid_player_get_current_tick(m_player) >= m_lengthMs
                            || fluid_player_get_status(m_player) == FLUID_PLAYER_DONE;
        if (!m_lastEventPlayed)
            return true;
    }
    m_releaseFrames += quint64(frames);
    if (fluid_synth_get_active_voice_count(m_synth) == 0
        || m_releaseFrames >= quint64(kMaxReleaseMs) * kSampleRate / 1000) {
        m_ended = true;
        m_playing = false;
        silence(m_synth);
        return false;
    }
    return true;
}
