/*
 * Measures how loud songs are, derives a playing gain from that, and remembers the results in a
 * text file. A worker thread takes the newest request, decodes a WAV file or renders a MIDI song
 * block by block into a LoudnessMeasure, then puts the result in the cache, saves it and reports
 * it through a queued signal. One mutex guards the request, the cache and the busy state, and is
 * released during the slow work. An atomic serial tells a running measurement to stop: it goes on
 * only while m_current still equals the serial it started with.
 */
#include "media/loudness.h"

#include "media/midifile.h"
#include "media/midisend.h"
#include "media/samplerate.h"
#include "media/soundfonthost.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QSaveFile>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include <ebur128.h>
#include <sndfile.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// Also the longest stretch decoded or rendered between two stop questions, so a smaller value
// makes a cancel return sooner.
constexpr int kChunkFrames = 4096;
// Enough for a song at the quietest the synthesizer plays (a soft solo, -60 LUFS); beyond it
// lies only noise to raise.
constexpr double kMaxBoostDb = 45.0;
// load() compares the whole line, so changing this text makes existing cache files read as empty.
const QByteArray kHeader = QByteArrayLiteral("Lyrette loudness 1");

// As the sequencer ends a song: the last notes ring out until they fall below -80 dBFS for
// 10 ms, at most two seconds.
constexpr float kQuietLevel = 1e-4f;
constexpr int kQuietFrames = kSampleRate / 100;
constexpr int kMaxReleaseFrames = 2 * kSampleRate;
constexpr int kSynthBlock = 64; // FluidSynth's

double toDb(double gain) { return 20.0 * std::log10(gain); }
} // namespace

float loudnessGain(const Loudness &loudness)
{
    // Silence has no finite loudness to raise, and a peak of 0 would divide by zero below. The
    // negated test turns away a NaN peak too.
    if (!std::isfinite(loudness.lufs) || !(loudness.peak > 0))
        return 1.f;
    double db = std::min(kTargetLufs - loudness.lufs, kMaxBoostDb);
    // The peak may allow less than the loudness asks for: at -30 LUFS with a peak of 0.5, the
    // target wants +12 dB, but 0.891 / 0.5 allows only 5.02 dB, so the gain is 1.782.
    db = std::min(db, toDb(kPeakCeiling / loudness.peak));
    return float(std::pow(10.0, db / 20.0));
}

namespace {
ebur128_state *state(void *p) { return static_cast<ebur128_state *>(p); }
} // namespace

LoudnessMeasure::LoudnessMeasure(int sampleRate, int channels)
    : m_channels(channels), m_rate(sampleRate)
{
    // The histogram keeps the memory fixed however long the song.
    m_state = ebur128_init(unsigned(channels), static_cast<unsigned long>(sampleRate),
                           EBUR128_MODE_I | EBUR128_MODE_SAMPLE_PEAK | EBUR128_MODE_HISTOGRAM);
}

LoudnessMeasure::~LoudnessMeasure()
{
    if (m_state) {
        // ebur128_destroy() clears the pointer it is given, here a local copy of the member.
        ebur128_state *st = state(m_state);
        ebur128_destroy(&st);
    }
}

void LoudnessMeasure::add(const float *frames, size_t count)
{
    // Without a state nothing is counted, so seconds() stays 0 and result() gives the silent
    // default.
    if (!m_state || count == 0)
        return;
    ebur128_add_frames_float(state(m_state), frames, count);
    m_frames += count;
}

// Reads the state without ending it, so it can be asked in mid-song for the early result and add()
// can go on afterwards. A query that fails leaves its default: -inf for the loudness, 0 for a
// channel's peak.
Loudness LoudnessMeasure::result() const
{
    Loudness loudness;
    if (!m_state)
        return loudness;
    double lufs = -HUGE_VAL;
    if (ebur128_loudness_global(state(m_state), &lufs) == EBUR128_SUCCESS)
        loudness.lufs = lufs;
    for (int channel = 0; channel < m_channels; ++channel) {
        double peak = 0;
        if (ebur128_sample_peak(state(m_state), unsigned(channel), &peak) == EBUR128_SUCCESS)
            loudness.peak = std::max(loudness.peak, peak);
    }
    return loudness;
}

std::optional<Loudness> measureWaveFile(const QString &path, const StopAsked &stop,
                                        const EarlyResult &early)
{
    // Only a regular file: a FIFO or a device would never end.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    SF_INFO info{};
    SNDFILE *file = sf_open(QFile::encodeName(path).constData(), SFM_READ, &info);
    if (!file)
        return std::nullopt;
    std::optional<Loudness> result;
    if (info.channels > 0 && info.samplerate > 0 && info.frames > 0) {
        // Measured at the file's own rate, so nothing is resampled.
        LoudnessMeasure measure(info.samplerate);
        std::vector<float> raw(size_t(kChunkFrames) * size_t(info.channels));
        std::vector<float> stereo(size_t(kChunkFrames) * 2);
        bool stopped = false;
        // With no callback the early result counts as told already, so the empty function is never
        // called.
        bool earlyTold = !early;
        while (measure.valid()) {
            if (stop && stop()) {
                stopped = true;
                break;
            }
            const sf_count_t got = sf_readf_float(file, raw.data(), kChunkFrames);
            if (got <= 0)
                break;
            // Picks two channels out of interleaved frames: with 6 channels, frame 10 starts at
            // raw[60], and raw[60] and raw[61] go to stereo[20] and stereo[21].
            for (sf_count_t i = 0; i < got; ++i) {
                const float *frame = raw.data() + i * info.channels;
                stereo[size_t(i) * 2] = frame[0];
                stereo[size_t(i) * 2 + 1] = info.channels > 1 ? frame[1] : frame[0];
            }
            measure.add(stereo.data(), size_t(got));
            if (!earlyTold && measure.seconds() >= kEarlySeconds) {
                earlyTold = true;
                early(measure.result());
            }
        }
        // A stopped measurement gives no result, so a loudness of only part of the song cannot
        // reach the cache as final.
        if (!stopped && measure.valid())
            result = measure.result();
    }
    sf_close(file);
    return result;
}

namespace {
// The song's events into a synthesizer of its own, as the sequencer sends them.
class MidiRender
{
public:
    MidiRender(const MidiSong &song, SoundFontHost &host, fluid_synth_t *synth)
        : m_song(song), m_host(host), m_synth(synth)
    {
    }

    // A program change to an instrument whose samples are not in is left out: choosing it
    // would read them from the file under the selection lock, which the song that plays needs.
    void send(const MidiEvent &event)
    {
        sendMidiEvent(m_synth, m_host, m_song, event, SelectionLock::Wait);
    }

    // Renders `frames` into the measure; the quiet frames at its end counted in `quiet`.
    void render(LoudnessMeasure &measure, int frames, int *quiet)
    {
        // Left starts at offset 0 and right at offset 1, both with a stride of 2, which gives the
        // interleaved order the measure takes. The buffer holds kChunkFrames, so `frames` must not
        // exceed that.
        fluid_synth_write_float(m_synth, frames, m_buffer, 0, 2, m_buffer, 1, 2);
        for (int i = 0; i < frames; ++i) {
            // Both channels must be quiet. The count runs on from one call to the next, and a
            // single louder frame sets it back to 0.
            const bool silent = std::fabs(m_buffer[i * 2]) < kQuietLevel
                                && std::fabs(m_buffer[i * 2 + 1]) < kQuietLevel;
            *quiet = silent ? *quiet + 1 : 0;
        }
        measure.add(m_buffer, size_t(frames));
    }

private:
    const MidiSong &m_song;
    SoundFontHost &m_host;
    fluid_synth_t *m_synth;
    float m_buffer[kChunkFrames * 2];
};
} // namespace

// Alternates between rendering up to an event and sending it, then renders the release. The
// synthesizer belongs to this call: every path after its creation leads to deleteSynth(), also
// when stopped.
std::optional<Loudness> measureMidiSong(const MidiSong &song, SoundFontHost &host,
                                        const StopAsked &stop, const EarlyResult &early)
{
    if (!song.info.valid)
        return std::nullopt;
    fluid_synth_t *synth = host.newSynth();
    if (!synth)
        return std::nullopt;
    LoudnessMeasure measure(kSampleRate);
    // On the heap, because its buffer of 8192 floats takes 32 KB.
    auto render = std::make_unique<MidiRender>(song, host, synth);
    qint64 rendered = 0;
    int quiet = 0;
    bool earlyTold = !early;
    bool stopped = false;
    // Renders up to `frame` in chunks, asking before each whether to stop. It does nothing when
    // that frame is already reached, so several events in one block go in one after the other.
    const auto renderTo = [&](qint64 frame) {
        while (rendered < frame && !stopped) {
            if (stop && stop()) {
                stopped = true;
                break;
            }
            const int count = int(std::min<qint64>(kChunkFrames, frame - rendered));
            render->render(measure, count, &quiet);
            rendered += count;
            if (!earlyTold && measure.seconds() >= kEarlySeconds) {
                earlyTold = true;
                early(measure.result());
            }
        }
    };
    for (qsizetype i = 0; i < song.events.size(); ++i) {
        const MidiEvent &event = song.events[i];
        // As the sequencer does: an event that falls inside one of the synthesizer's blocks
        // goes in before that block, so that the two render the very same samples.
        const qint64 frame = song.frameOf(i);
        // An event at frame 1000 goes in at 960 (15 * 64). Chunks of 4096 are 64 whole blocks, so
        // rendering stays on block borders until the last event.
        renderTo(frame / kSynthBlock * kSynthBlock);
        if (stopped)
            break;
        render->send(event);
    }
    // The last notes ring out.
    const qint64 last = rendered + kMaxReleaseFrames;
    // Silence counted before the last event must not end the release.
    quiet = 0;
    // Short steps, so that the quiet count is looked at often; the last step is cut to end at the
    // two-second limit.
    while (!stopped && rendered < last && quiet < kQuietFrames)
        renderTo(rendered + std::min<qint64>(kQuietFrames, last - rendered));
    // The renderer holds the synthesizer's pointer, so it goes first.
    render.reset();
    host.deleteSynth(synth);
    if (stopped || !measure.valid())
        return std::nullopt;
    return measure.result();
}

LoudnessKey LoudnessKey::of(const QString &path, const QString &soundFont)
{
    LoudnessKey key;
    key.path = path;
    key.soundFont = soundFont;
    const QFileInfo info(path);
    if (info.isFile()) {
        key.size = info.size();
        key.modifiedMs = info.lastModified().toMSecsSinceEpoch();
    }
    return key;
}

QString LoudnessKey::text() const
{
    // arg() with four strings fills all places in one pass, so a "%1" inside a path is not
    // replaced in its turn.
    return QStringLiteral("%1\t%2\t%3\t%4")
        .arg(QString::number(size), QString::number(modifiedMs), soundFont, path);
}

namespace {
// Tabs and line breaks in a name become %09 and %0A, so they cannot be taken for the separators of
// the cache file. Slashes stay readable.
QByteArray encoded(const QString &text) { return QUrl::toPercentEncoding(text, "/"); }
QString decoded(const QByteArray &bytes) { return QUrl::fromPercentEncoding(bytes); }
} // namespace

bool LoudnessCache::load(const QString &file)
{
    const QFileInfo info(file);
    if (!info.isFile() || info.size() > kMaxFileBytes)
        return false;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly))
        return false;
    // One byte more than allowed is asked for, which shows a file that has grown past the limit
    // since its size was checked.
    const QByteArray bytes = in.read(kMaxFileBytes + 1);
    if (bytes.size() > kMaxFileBytes)
        return false;
    const QList<QByteArray> lines = bytes.split('\n');
    if (lines.isEmpty() || lines.first().trimmed() != kHeader)
        return false;
    int added = 0;
    // Line order is the order of use: the last lines are the most recent.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        // A WAV line has an empty fifth field; split() keeps it, so the count is still 6.
        const QList<QByteArray> fields = lines[i].trimmed().split('\t');
        if (fields.size() != 6)
            continue;
        bool ok[4] = {};
        Loudness loudness;
        LoudnessKey key;
        loudness.lufs = fields[0] == "-inf" ? -HUGE_VAL : fields[0].toDouble(&ok[0]);
        ok[0] = ok[0] || fields[0] == "-inf";
        loudness.peak = fields[1].toDouble(&ok[1]);
        key.size = fields[2].toLongLong(&ok[2]);
        key.modifiedMs = fields[3].toLongLong(&ok[3]);
        key.soundFont = decoded(fields[4]);
        key.path = decoded(fields[5]);
        if (!ok[0] || !ok[1] || !ok[2] || !ok[3] || key.size < 0 || key.path.isEmpty()
            || std::isnan(loudness.lufs) || loudness.lufs > 30 || !std::isfinite(loudness.peak)
            || loudness.peak < 0)
            continue;
        // Each insert takes the next clock value, which rebuilds the order of use from the line
        // order. Of two lines with the same key the later one stays.
        insert(key, loudness);
        ++added;
    }
    return added > 0;
}

bool LoudnessCache::save(const QString &file) const
{
    std::vector<const Entry *> order;
    order.reserve(size_t(m_entries.size()));
    for (const Entry &entry : m_entries)
        order.push_back(&entry);
    // Least recently used first, the order load() relies on, since the clock values themselves are
    // not written.
    std::sort(order.begin(), order.end(),
              [](const Entry *a, const Entry *b) { return a->used < b->used; });
    QByteArray bytes = kHeader + '\n';
    for (const Entry *entry : order) {
        const Loudness &l = entry->loudness;
        bytes += (std::isfinite(l.lufs) ? QByteArray::number(l.lufs, 'g', 10)
                                        : QByteArrayLiteral("-inf"))
                 + '\t' + QByteArray::number(l.peak, 'g', 10) + '\t'
                 + QByteArray::number(entry->key.size) + '\t'
                 + QByteArray::number(entry->key.modifiedMs) + '\t'
                 + encoded(entry->key.soundFont) + '\t' + encoded(entry->key.path) + '\n';
    }
    QDir().mkpath(QFileInfo(file).absolutePath());
    QSaveFile out(file);
    if (!out.open(QIODevice::WriteOnly))
        return false;
    // QSaveFile remembers a failed write: commit() then returns false and the former file stays.
    out.write(bytes);
    return out.commit();
}

std::optional<Loudness> LoudnessCache::find(const LoudnessKey &key)
{
    if (!key.valid())
        return std::nullopt;
    const auto it = m_entries.find(key.text());
    if (it == m_entries.end())
        return std::nullopt;
    // A hit counts as use and moves the entry away from the next trim; the file learns of it at
    // the next save.
    it->used = ++m_clock;
    return it->loudness;
}

void LoudnessCache::insert(const LoudnessKey &key, const Loudness &loudness)
{
    if (!key.valid())
        return;
    m_entries.insert(key.text(), Entry{key, loudness, ++m_clock});
    trim();
}

void LoudnessCache::trim()
{
    if (m_entries.size() <= kMaxEntries)
        return;
    // Dropped a tenth at a time, so that trimming stays rare.
    std::vector<quint64> used;
    used.reserve(size_t(m_entries.size()));
    for (const Entry &entry : m_entries)
        used.push_back(entry.used);
    // With 20001 entries, drop is 1 + 2000 = 2001, which leaves 18000. Clock values are unique, so
    // exactly the entries up to the 2001st smallest go.
    const size_t drop = size_t(m_entries.size() - kMaxEntries + kMaxEntries / 10);
    std::nth_element(used.begin(), used.begin() + qsizetype(drop - 1), used.end());
    const quint64 oldest = used[drop - 1];
    for (auto it = m_entries.begin(); it != m_entries.end();)
        it = it->used <= oldest ? m_entries.erase(it) : std::next(it);
}

float LoudnessCache::typicalGain(bool midi) const
{
    std::vector<float> gains;
    for (const Entry &entry : m_entries)
        if (entry.key.isMidi() == midi)
            gains.push_back(loudnessGain(entry.loudness));
    if (gains.empty())
        return 1.f;
    // Only the middle element needs its sorted place. With an even count it is the upper of the
    // two: 0.5, 0.8, 1.2 and 2 give 1.2.
    std::nth_element(gains.begin(), gains.begin() + qsizetype(gains.size() / 2), gains.end());
    return gains[gains.size() / 2];
}

LoudnessMeter::LoudnessMeter(const QString &cacheFile, QObject *parent)
    : QObject(parent),
      m_cacheFile(cacheFile.isEmpty() ? defaultCacheFile() : cacheFile)
{
    // Started in the body, when all the members work() uses are constructed.
    m_thread = std::thread([this] { work(); });
}

LoudnessMeter::~LoudnessMeter()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Set under the lock, so the worker cannot miss it between testing its condition and going
        // to sleep. Clearing m_current ends a running measurement at its next stop question, which
        // bounds the wait in join().
        m_quit = true;
        ++m_serial;
        m_current.store(0);
    }
    m_changed.notify_all();
    m_thread.join();
}

QString LoudnessMeter::defaultCacheFile()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation)
           + QStringLiteral("/loudness.txt");
}

std::optional<Loudness> LoudnessMeter::cached(const LoudnessKey &key)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_cache.find(key);
}

float LoudnessMeter::typicalGain(bool midi)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_typical[midi ? 1 : 0];
}

void LoudnessMeter::measure(const LoudnessKey &key, SoundFontHost *host)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // There is one place for a waiting request: a newer one replaces it, and the older is
        // never measured.
        m_pending = key;
        m_pendingHost = host;
        // Serials in use start at 1, so 0 matches none. The worker sets m_current under the same
        // lock and cannot overwrite this 0 with an outdated serial.
        m_current.store(0); // what runs stops at its next block
        ++m_serial;
    }
    m_changed.notify_all();
}

bool LoudnessMeter::uses(const SoundFontHost *host)
{
    std::lock_guard<std::mutex> lock(m_lock);
    return host && ((m_pending && m_pendingHost == host) || (m_busy && m_busyHost == host));
}

void LoudnessMeter::cancel()
{
    std::unique_lock<std::mutex> lock(m_lock);
    m_pending.reset();
    m_pendingHost = nullptr;
    m_current.store(0);
    ++m_serial;
    // The wait gives up the lock, which the worker needs to clear m_busy. A song that finished
    // before it noticed the stop is still cached and reported as final.
    m_changed.wait(lock, [this] { return !m_busy; });
}

void LoudnessMeter::tell(const LoudnessKey &key, const Loudness &loudness, bool final,
                         quint64 serial)
{
    // The lambda runs later on this object's thread, so it holds copies of the key and the result.
    // Qt drops it if the object is destroyed first.
    QMetaObject::invokeMethod(
        this,
        [this, key, loudness, final, serial] {
            // A request made since then asks for another song (or none).
            if (final || serial == m_current.load())
                emit measured(key, loudness, final);
        },
        Qt::QueuedConnection);
}

std::optional<Loudness> LoudnessMeter::measureNow(const LoudnessKey &key, SoundFontHost *host,
                                                  quint64 serial)
{
    const StopAsked stop = [this, serial] { return m_current.load() != serial; };
    // Holding the key by reference is enough here: the callback is used only during this call, and
    // tell() makes its own copy.
    const EarlyResult early = [this, &key, serial](const Loudness &loudness) {
        tell(key, loudness, false, serial);
    };
    if (!key.isMidi())
        return measureWaveFile(key.path, stop, early);
    // The result is filed under key.soundFont, so a host that has another SoundFont loaded must
    // not be measured on.
    if (!host || host->state() != SoundFontHost::Ready || host->loadedPath() != key.soundFont)
        return std::nullopt;
    QFile file(key.path);
    constexpr qint64 kMaxMidiBytes = qint64(64) << 20;
    if (!QFileInfo(key.path).isFile() || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray bytes = file.read(kMaxMidiBytes + 1);
    if (bytes.size() > kMaxMidiBytes)
        return std::nullopt;
    return measureMidiSong(ReadMidiSong(bytes), *host, stop, early);
}

void LoudnessMeter::work()
{
    // The lowest priority of the process's threads: a measurement takes what the song that
    // plays leaves over.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 19);

    LoudnessCache loaded;
    // Read into a local cache without the lock, so cached() on the GUI thread never waits for the
    // disk.
    loaded.load(m_cacheFile);
    const float typical[2] = {loaded.typicalGain(false), loaded.typicalGain(true)};
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_cache = std::move(loaded); // nothing is measured before it is in
        m_typical[0] = typical[0];
        m_typical[1] = typical[1];
    }
    m_loaded.store(true, std::memory_order_release);

    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_changed.wait(lock, [this] { return m_quit || m_pending; });
        if (m_quit)
            return;
        // Taking the request and marking its host busy happen under one hold of the lock, so
        // uses() sees the host as waiting or as busy, with no gap between.
        const LoudnessKey key = *m_pending;
        SoundFontHost *host = std::exchange(m_pendingHost, nullptr);
        m_pending.reset();
        const quint64 serial = m_serial;
        m_current.store(serial);
        m_busy = true;
        m_busyHost = host;
        lock.unlock();
        const std::optional<Loudness> loudness = measureNow(key, host, serial);
        lock.lock();
        m_busy = false;
        m_busyHost = nullptr;
        m_changed.notify_all();
        // Stopped or unreadable: nothing is cached and no final signal follows.
        if (!loudness)
            continue;
        m_cache.insert(key, *loudness);
        LoudnessCache toSave = m_cache; // shared, not copied, until the next insert
        lock.unlock();
        // Worked out here, so that the GUI thread's question costs nothing however many songs
        // the cache holds.
        const float typical = toSave.typicalGain(key.isMidi());
        lock.lock();
        m_typical[key.isMidi() ? 1 : 0] = typical;
        lock.unlock();
        // A cache that cannot be written (a read-only or full disk) only costs measuring the
        // song again next time: nothing is said.
        toSave.save(m_cacheFile);
        // Told after the insert, so a slot that asks cached() for this key can find it.
        tell(key, *loudness, true, serial);
        // The wait at the top of the loop needs the lock held.
        lock.lock();
    }
}
