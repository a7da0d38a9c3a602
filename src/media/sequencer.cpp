#include "media/sequencer.h"

#include "media/midisend.h"
#include "media/samplerate.h"
#include "media/transport.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

namespace {
// The longest a song's last notes may ring out after its last event before it counts as ended:
// long enough for the release of a real song (a piano held by the pedal, a reverberant pad
// rings for twenty seconds and more), short enough that a note never let go does not hold the
// list for ever.
constexpr int kMaxReleaseMs = 30000;
// The song has ended once this many frames in a row (10 ms) after its last event stayed below
// -80 dBFS.
constexpr float kQuietLevel = 1e-4f;
constexpr int kQuietFrames = kSampleRate / 100;

// FluidSynth renders in blocks of this many frames and applies events between them.
constexpr int kBlock = 64;
} // namespace

struct Sequencer::Engine {
    Engine(SoundFontHost &host, std::shared_ptr<HostCounts> hosts)
        : host(host), hosts(std::move(hosts))
    {
        ++(*this->hosts)[&host];
    }
    // Control side, as every engine is made and freed there.
    ~Engine()
    {
        host.deleteSynth(synth);
        if (--(*hosts)[&host] == 0)
            hosts->remove(&host);
    }

    SoundFontHost &host;
    std::shared_ptr<HostCounts> hosts;
    fluid_synth_t *synth = nullptr;
    qsizetype next = 0;    // the next event to send
    qint64 rendered = 0;   // song frame where the synthesizer's next block begins
    qint64 position = 0;   // song frame of the next frame handed out
    float blockLeft[kBlock] = {};
    float blockRight[kBlock] = {};
    int blockUsed = kBlock; // frames of the block above handed out already
    int waitingProgram[16]; // a program whose samples are not in yet, or -1
    int quiet = 0;          // frames in a row below kQuietLevel
};

Sequencer::Sequencer(std::shared_ptr<const Song> song, SoundFontHost &host)
    : m_host(&host), m_data(std::move(song)), m_song(m_data->midi),
      m_lengthMs(m_data->lengthMs), m_lengthFrames(m_data->lengthFrames)
{
}

struct Sequencer::EngineSeek : Device::Seek {
    std::unique_ptr<Engine> engine;
};

bool Sequencer::uses(const SoundFontHost *host) const
{
    return m_host == host || m_hosts->contains(host);
}

std::shared_ptr<const Sequencer::Song> Sequencer::read(const QString &path, QString *error)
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
    auto song = std::make_shared<Song>();
    {
        // Read no more than the cap, should the file grow meanwhile. The bytes go as soon as
        // the events are out of them.
        QByteArray bytes;
        bytes.reserve(qsizetype(std::min(info.size(), kMaxFileBytes) + 1));
        while (bytes.size() <= kMaxFileBytes) {
            // A megabyte at a time: one read of tens of megabytes holds up the whole process
            // (the window's thread too) while the kernel fills the fresh pages.
            const QByteArray part =
                file.read(std::min<qint64>(qint64(1) << 20, kMaxFileBytes + 1 - bytes.size()));
            if (part.isEmpty())
                break;
            bytes.append(part);
        }
        if (bytes.size() > kMaxFileBytes) {
            *error = QStringLiteral("too big for a MIDI file");
            return nullptr;
        }
        song->midi = ReadMidiSong(bytes);
    }
    if (!song->midi.info.valid) {
        *error = song->midi.info.error;
        return nullptr;
    }
    song->lyrics = std::make_shared<const Lyrics>(LyricsOfSong(song->midi));
    song->midi.texts = {}; // in the lyrics now; the sequencer plays the events only
    song->programs = ProgramsUsed(song->midi);
    song->checkpoints = SongCheckpoints(song->midi);
    song->lengthMs = qint64(std::llround(song->midi.info.lengthMs));
    song->lengthFrames = qint64(std::llround(song->midi.info.lengthMs * kSampleRate / 1000.0));
    return song;
}

std::unique_ptr<Sequencer> Sequencer::make(std::shared_ptr<const Song> song, SoundFontHost &host)
{
    return std::unique_ptr<Sequencer>(new Sequencer(std::move(song), host));
}

std::unique_ptr<Sequencer> Sequencer::open(const QString &path, SoundFontHost &host,
                                           QString *error)
{
    std::shared_ptr<const Song> song = read(path, error);
    return song ? make(std::move(song), host) : nullptr;
}

// On the control side, as the transport frees a closed device there. A long song's events (hundreds of megabytes) take tens of
// milliseconds to give back to the system: they go on a thread of their own.
Sequencer::~Sequencer()
{
    constexpr qsizetype kFreedAside = 1 << 20; // events
    if (m_data.use_count() == 1 && m_song.events.size() > kFreedAside)
        std::thread([song = std::move(m_data)]() mutable { song.reset(); }).detach();
}

bool Sequencer::attach()
{
    if (m_host->state() != SoundFontHost::Ready)
        return false;
    if (m_attached)
        return true;
    if (!m_host->presets(m_data->programs))
        return true; // the host says when they are in
    // Not ready yet: nothing renders the song, so the engine goes in directly.
    m_engine = makeEngine(0);
    m_attached = m_engine != nullptr;
    return m_attached;
}

qint64 Sequencer::positionMs() const
{
    if (m_ended || !m_engine)
        return m_ended ? m_lengthMs : 0;
    return std::min(m_lengthMs, m_engine->position * 1000 / kSampleRate);
}

qint64 Sequencer::positionMsAfter(int frames) const
{
    if (m_ended || !m_engine)
        return positionMs();
    return std::min(m_lengthMs, (m_engine->position + frames) * 1000 / kSampleRate);
}

std::unique_ptr<Sequencer::Engine> Sequencer::makeEngine(qint64 frame)
{
    auto engine = std::make_unique<Engine>(*m_host, m_hosts);
    engine->synth = m_host->newSynth();
    if (!engine->synth)
        return nullptr;
    std::fill_n(engine->waitingProgram, 16, -1);
    engine->rendered = engine->position = frame;

    // Every event before the place but the notes: programs, controllers, pitch bend, the
    // sustain pedal and system exclusive messages come out as continuous play has them there.
    // Each note held across the place is struck again with its own velocity. What stands at
    // the nearest checkpoint comes from it, the rest from the song's events after it.
    const QVector<MidiEvent> &events = m_song.events;
    const qsizetype target = m_song.firstAtOrAfter(frame);
    const SongCheckpoints::Start start = m_data->checkpoints.startBefore(target);
    quint8 held[16][128] = {};
    for (const SongCheckpoints::Held &note : start.held)
        held[note.channel][note.key] = note.velocity;
    std::lock_guard<std::mutex> lock(engine->host.selectionLock());
    for (qsizetype i : start.state)
        send(*engine, events[i], false);
    const std::vector<bool> superseded =
        SongCheckpoints::superseded(m_song, start.from, target);
    for (qsizetype i = start.from; i < target; ++i) {
        const MidiEvent &event = events[i];
        const int channel = event.status & 0x0F;
        const int type = event.status & 0xF0;
        const int key = midiDataByte(event.data1);
        const int value = midiDataByte(event.data2);
        if (type == 0x90 || type == 0x80) {
            held[channel][key] = type == 0x90 ? quint8(value) : 0;
            continue;
        }
        // All sound off, all notes off and the mode changes that imply it.
        if (type == 0xB0 && (key == 120 || key >= 123))
            std::fill_n(held[channel], 128, 0);
        if (!superseded[size_t(i - start.from)])
            send(*engine, event, false);
    }
    m_replayed = start.state.size() + (target - start.from);
    engine->next = target;
    for (int channel = 0; channel < 16; ++channel)
        for (int key = 0; key < 128; ++key)
            if (held[channel][key])
                fluid_synth_noteon(engine->synth, channel, key, held[channel][key]);
    return engine;
}

bool Sequencer::changeProgram(Engine &engine, int channel, int program, bool live)
{
    // Off the audio thread the caller holds the selection lock (makeEngine()).
    int preset = -1;
    switch (sendProgramChange(engine.synth, engine.host, channel, program,
                              live ? SelectionLock::Try : SelectionLock::Held, &preset)) {
    case MidiSent::NotLoaded:
        // Not announced by the song (the scan could not foresee it): choosing it would read
        // the SoundFont right here. The channel plays on as it was until the loader has it.
        engine.waitingProgram[channel] = program;
        engine.host.want(preset);
        return true;
    case MidiSent::Busy:
        return false;
    case MidiSent::Sent:
        break;
    }
    engine.waitingProgram[channel] = -1;
    return true;
}

void Sequencer::playWaitingPrograms(Engine &engine)
{
    for (int channel = 0; channel < 16; ++channel) {
        if (engine.waitingProgram[channel] >= 0)
            changeProgram(engine, channel, engine.waitingProgram[channel], true);
    }
}

bool Sequencer::send(Engine &engine, const MidiEvent &event, bool live)
{
    if ((event.status & 0xF0) == 0xC0)
        return changeProgram(engine, event.status & 0x0F, midiDataByte(event.data1), live);
    return sendMidiEvent(engine.synth, engine.host, m_song, event,
                         live ? SelectionLock::Try : SelectionLock::Held)
           != MidiSent::Busy;
}

std::unique_ptr<Device::Seek> Sequencer::prepareSeek(qint64 ms)
{
    const qint64 at = std::clamp<qint64>(ms, 0, m_lengthMs);
    const qint64 frame = qint64(std::llround(double(at) * kSampleRate / 1000.0));
    auto seek = std::make_unique<EngineSeek>();
    seek->engine = makeEngine(frame);
    if (!seek->engine)
        return nullptr; // without a new synthesizer the song stays where it was
    seek->positionMs = std::min(m_lengthMs, frame * 1000 / kSampleRate);
    return seek;
}

void Sequencer::seek(Seek &seek)
{
    // The engine it replaces goes back with the seek, to be freed on the control side.
    std::swap(m_engine, static_cast<EngineSeek &>(seek).engine);
    m_ended = false;
}

void Sequencer::renderBlocks(Engine &engine, float *left, float *right, int step, int frames)
{
    const QVector<MidiEvent> &events = m_song.events;
    int done = 0;
    while (done < frames) {
        // The events due before this block: those that fall inside it.
        const qint64 blockEnd = engine.rendered + kBlock;
        playWaitingPrograms(engine);
        while (engine.next < events.size() && m_song.frameOf(engine.next) < blockEnd) {
            if (!send(engine, events[engine.next], true))
                break; // the rest waits for the next block, in order
            ++engine.next;
        }
        // Blocks with no event due before them go in one call.
        int blocks = (frames - done) / kBlock;
        const bool eventWaits = engine.next < events.size()
                                && m_song.frameOf(engine.next) < blockEnd;
        if (eventWaits)
            blocks = std::min(blocks, 1);
        else if (engine.next < events.size())
            blocks = int(std::min<qint64>(blocks, (m_song.frameOf(engine.next) - engine.rendered)
                                                      / kBlock));
        for (int channel = 0; channel < 16 && blocks > 1; ++channel)
            if (engine.waitingProgram[channel] >= 0)
                blocks = 1;
        blocks = std::max(blocks, 1);
        const int count = blocks * kBlock;
        fluid_synth_write_float(engine.synth, count, left + done * step, 0, step,
                                right + done * step, 0, step);
        engine.rendered += count;
        done += count;
    }
}

bool Sequencer::render(float *left, float *right, int step, int frames, bool)
{
    const auto silenceFrom = [&](int from) {
        for (int i = from; i < frames; ++i)
            left[i * step] = right[i * step] = 0.f;
    };
    if (!m_engine || m_ended) {
        silenceFrom(0);
        return !m_ended;
    }
    Engine &engine = *m_engine;
    int done = 0;
    while (done < frames) {
        if (engine.blockUsed < kBlock) {
            const int count = std::min(kBlock - engine.blockUsed, frames - done);
            for (int i = 0; i < count; ++i) {
                left[(done + i) * step] = engine.blockLeft[engine.blockUsed + i];
                right[(done + i) * step] = engine.blockRight[engine.blockUsed + i];
            }
            engine.blockUsed += count;
            done += count;
            continue;
        }
        const int whole = (frames - done) / kBlock * kBlock;
        if (whole > 0) {
            renderBlocks(engine, left + done * step, right + done * step, step, whole);
            done += whole;
        } else {
            // What is left of the request is less than a block: the rest of the block waits
            // for the next request (and goes with this engine when a seek replaces it).
            renderBlocks(engine, engine.blockLeft, engine.blockRight, 1, kBlock);
            engine.blockUsed = 0;
        }
    }

    // The end: the last event has played and the sound has died away, or the release is over
    // (its last frames faded out).
    const bool lastEventPlayed = engine.next >= m_song.events.size();
    const qint64 cap = m_lengthFrames + qint64(kMaxReleaseMs) * kSampleRate / 1000;
    const qint64 first = engine.position;
    for (int i = 0; i < frames; ++i) {
        const qint64 frame = first + i;
        if (lastEventPlayed && frame >= cap - kFadeFrames) {
            const float gain = frame < cap ? fadeInGain(int(cap - 1 - frame)) : 0.f;
            left[i * step] *= gain;
            right[i * step] *= gain;
        }
        const bool quiet =
            std::fabs(left[i * step]) < kQuietLevel && std::fabs(right[i * step]) < kQuietLevel;
        engine.quiet = quiet ? engine.quiet + 1 : 0;
        if (lastEventPlayed && frame >= m_lengthFrames
            && (engine.quiet >= kQuietFrames || frame >= cap)) {
            engine.position = frame;
            m_ended = true;
            silenceFrom(i);
            return false;
        }
    }
    engine.position += frames;
    return true;
}
