#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

class SoundFontHost;
struct MidiSong;

// How loud a song is as it plays at unit gain: its integrated loudness (EBU R128, gated, in
// LUFS) and its highest sample.
struct Loudness {
    double lufs = -HUGE_VAL; // -inf: silent (below the absolute gate)
    double peak = 0;         // 1 is full scale
    bool operator==(const Loudness &other) const
    {
        return lufs == other.lufs && peak == other.peak;
    }
};

// The level every song is brought to with Even Loudness on, in LUFS.
constexpr double kTargetLufs = -18.0;
// The highest sample a song's gain may bring its peak to: -1 dBFS.
constexpr double kPeakCeiling = 0.891;

// The gain (linear) that brings a song to kTargetLufs, capped so that its peak stays at
// kPeakCeiling and at most +45 dB; 1 for a silent song.
float loudnessGain(const Loudness &loudness);

// Accumulates stereo frames (interleaved L R) and tells their loudness. Any thread.
class LoudnessMeasure
{
public:
    explicit LoudnessMeasure(int sampleRate, int channels = 2);
    ~LoudnessMeasure();
    LoudnessMeasure(const LoudnessMeasure &) = delete;
    LoudnessMeasure &operator=(const LoudnessMeasure &) = delete;

    bool valid() const { return m_state != nullptr; }
    void add(const float *frames, size_t count);
    Loudness result() const;
    double seconds() const { return double(m_frames) / m_rate; }

private:
    void *m_state = nullptr; // libebur128's state
    int m_channels;
    int m_rate;
    quint64 m_frames = 0;
};

// Asked between blocks: true when the measurement is to stop unfinished.
using StopAsked = std::function<bool()>;
// Told once, after the first kEarlySeconds of the song, what they measured.
using EarlyResult = std::function<void(const Loudness &)>;
constexpr double kEarlySeconds = 1.5;

// A WAV file decoded (its first two channels; mono counts on both, as it plays). Any thread.
// nullopt when it cannot be read or the measurement was stopped.
std::optional<Loudness> measureWaveFile(const QString &path, const StopAsked &stop,
                                        const EarlyResult &early = {});
// A MIDI song rendered on a synthesizer of its own from `host` (Ready), as fast as it goes,
// with the release of its last notes. Programs whose samples are not loaded yet play as the
// song's sequencer plays them (the channel keeps its instrument). Any thread but the audio one.
std::optional<Loudness> measureMidiSong(const MidiSong &song, SoundFontHost &host,
                                        const StopAsked &stop, const EarlyResult &early = {});

// What a measurement holds for: the file as it was (path, size, time of change) and, for a MIDI
// song, the SoundFont it played on.
struct LoudnessKey {
    QString path;
    qint64 size = -1;
    qint64 modifiedMs = 0;
    QString soundFont; // "" for a WAV file
    // The file as it is now; size -1 when it cannot be read.
    static LoudnessKey of(const QString &path, const QString &soundFont);
    bool valid() const { return size >= 0; }
    bool isMidi() const { return !soundFont.isEmpty(); }
    QString text() const; // one string for the whole key
    bool operator==(const LoudnessKey &other) const { return text() == other.text(); }
};

// Measurements by key, and their file: a text file of one line each, a header line first. A
// missing, unreadable, oversized or foreign file is an empty cache; a bad line is skipped. At
// most kMaxEntries are kept, the least recently measured or asked for go first.
class LoudnessCache
{
public:
    static constexpr int kMaxEntries = 20000;
    static constexpr qint64 kMaxFileBytes = qint64(8) << 20;

    bool load(const QString &file); // false when it held nothing usable
    bool save(const QString &file) const; // written whole, in place at once (QSaveFile)
    std::optional<Loudness> find(const LoudnessKey &key);
    void insert(const LoudnessKey &key, const Loudness &loudness);
    int size() const { return int(m_entries.size()); }
    // The gain most songs of the kind got: the median, 1 with none.
    float typicalGain(bool midi) const;

private:
    struct Entry {
        LoudnessKey key;
        Loudness loudness;
        quint64 used = 0;
    };
    void trim();
    QHash<QString, Entry> m_entries;
    quint64 m_clock = 0;
};

// Measures one song at a time on a thread of its own at the lowest priority, and keeps what it
// measured in a cache file. The GUI thread asks and hears back by measured(); it never waits
// for a measurement. A new request stops the one under way (the song that plays is the one
// that counts).
class LoudnessMeter : public QObject
{
    Q_OBJECT
public:
    // `cacheFile` empty: defaultCacheFile().
    explicit LoudnessMeter(const QString &cacheFile = QString(), QObject *parent = nullptr);
    ~LoudnessMeter() override;

    // ~/.cache/Lyrette/loudness.txt
    static QString defaultCacheFile();
    QString cacheFile() const { return m_cacheFile; }

    // GUI thread. What the cache holds for `key`, if anything (the cache file may still be
    // loading: then nothing).
    std::optional<Loudness> cached(const LoudnessKey &key);
    float typicalGain(bool midi);
    // Measures `key`'s file: a MIDI song when key.isMidi(), on `host` (Ready, and loaded from
    // key.soundFont), which must stay until the measurement is over: see uses().
    void measure(const LoudnessKey &key, SoundFontHost *host = nullptr);
    // GUI thread: whether a measurement waiting or under way plays on `host`; a host it uses
    // is not let go of.
    bool uses(const SoundFontHost *host);
    // Stops what is under way and forgets what waits; returns once the thread has let go of
    // the host's SoundFont.
    void cancel();
    // Whether the cache file has been read (tests wait for it).
    bool cacheLoaded() const { return m_loaded.load(std::memory_order_acquire); }

signals:
    // GUI thread: `key`'s measurement, early (its first seconds) or final (the whole song,
    // also in the cache from now on).
    void measured(const LoudnessKey &key, const Loudness &loudness, bool final);

private:
    void work();
    std::optional<Loudness> measureNow(const LoudnessKey &key, SoundFontHost *host,
                                       quint64 serial);
    void tell(const LoudnessKey &key, const Loudness &loudness, bool final, quint64 serial);

    QString m_cacheFile;
    std::mutex m_lock; // never held while a file is read or written or a song measured
    std::condition_variable m_changed;
    LoudnessCache m_cache;
    float m_typical[2] = {1.f, 1.f}; // the cache's typicalGain(): WAV, MIDI
    std::optional<LoudnessKey> m_pending;
    SoundFontHost *m_pendingHost = nullptr; // the pending MIDI song's SoundFont
    SoundFontHost *m_busyHost = nullptr;    // the one a measurement under way plays on
    quint64 m_serial = 0;          // bumped by every request and cancel()
    std::atomic<quint64> m_current{0}; // the serial the thread works for
    bool m_busy = false;
    bool m_quit = false;
    std::atomic<bool> m_loaded{false};
    std::thread m_thread;
};
