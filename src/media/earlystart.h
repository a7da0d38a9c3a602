#pragma once

#include "media/audiooutput.h"

#include <QString>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

class Sequencer;
class SoundFontHost;
class Transport;

// The sound path of a start, begun before the application object and the window exist: the
// SoundFont's loader, the reading of the first song and the connection to the sound server run
// side by side on threads of their own while the window is built, and the song may start to
// sound before the window is there. A MediaPlayer made with it takes all of it over (the
// SoundFont, the song, the output): nothing is loaded or connected twice.
//
// Nothing here needs the application object. Its thread changes the transport only under its
// own lock and never once the player has taken over (MediaPlayer::settleEarlyStart).
class EarlyStart
{
public:
    // What a start plays first, as the resume file and the command line say.
    struct FirstSong {
        QString path;       // empty: none (the SoundFont still loads, for the first one opened)
        bool early = false; // the window plays it first and keeps it: it may sound before
    };
    using Finder = std::function<FirstSong()>;
    using OutputFactory = std::function<std::shared_ptr<Output>()>;
    // The listener's settings the sound depends on, read before the window exists.
    struct Choices {
        QString soundFont;      // the SoundFont chosen; "" for the system's default
        int volumePercent = 100;
    };

    // Starts at once: `find` runs on the early thread first (it reads the resume file), then
    // the SoundFont's load, the song's reading and the output's opening begin. An empty
    // `outputs` is the system's sound server. The song plays on the SoundFont the player
    // would choose for it (soundfontchoice.h), at the listener's volume.
    static std::unique_ptr<EarlyStart> begin(Finder find, OutputFactory outputs, Choices choices);
    static std::unique_ptr<EarlyStart> begin(Finder find, OutputFactory outputs = {});
    // Waits for the early thread (which never waits for a sound server); the player calls it
    // before it lets go of the transport and the SoundFont.
    ~EarlyStart();

    // The song may sound now (a start that hands its files to a running one never calls it).
    void allowSound();

    // GUI thread: the player's first open() is of the song this start is still getting ready:
    // it stays in hand and goes on getting ready, without the window's thread. `done` (which
    // must only post) comes once it is ready, playing, or cannot be (then the player opens it
    // as any other); the player settles then. False when it is not that song, or all is
    // ready or done already (settle at once).
    bool adopt(const QString &path, std::function<void()> done);
    // GUI thread, after adopt(): the song plays as soon as it can.
    void requestPlay();

    // What the player finds when it takes over, and takes.
    struct Handover {
        QString path;                        // the song in the transport, ready; "" for none
        Sequencer *sequencer = nullptr;      // that song's device, owned by the transport
        std::shared_ptr<OutputThread> output; // opened or opening; nullptr for none
        bool outputOpened = false;
        bool outputGone = false; // it failed to open, or ended: let go of it
    };
    // GUI thread, once: the early thread changes nothing from now on (it may still finish
    // reading samples into the SoundFont, which is the host's own business). Output events
    // from then on go to `listener` and the song's end to `onEnd` (both must only post); the
    // output's events that came before are in the answer, an end that came before goes to
    // `onEnd` at once.
    Handover settle(OutputFeed::Listener listener, std::function<void(quint64)> onEnd);

    // The SoundFont host and the transport, for the player to own; the early thread uses them
    // until settle() and the destructor. takeHost() waits until the thread knows which
    // SoundFont the song plays on (it reads the resume file first, a moment), so that the host
    // is the one for its file (loadedPath()); nullptr when there is no SoundFont at all.
    std::unique_ptr<SoundFontHost> takeHost();
    std::unique_ptr<Transport> takeTransport();
    // Whether the early thread may still use the host (reading samples into it).
    bool working() const;

    // Whether the song is in the transport, ready to play (or playing); tests look.
    bool songReady() const;
    // When the song began to sound, on the steady clock (ms since its epoch), or -1.
    qint64 soundedAtMs() const;

private:
    EarlyStart();
    void run(Finder find);
    void prepare(Finder find);
    void outputEvent(OutputFeed::Event event); // the output's thread
    void songEnded(quint64 generation);        // the rendering thread

    std::unique_ptr<SoundFontHost> m_ownHost;
    std::unique_ptr<Transport> m_ownTransport;
    SoundFontHost *m_host;
    Transport *m_transport;
    OutputFactory m_outputs;
    Choices m_choices;

    mutable std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_settled = false;
    bool m_soundAllowed = false;
    bool m_fontKnown = false; // the host's path is set, or there is no SoundFont
    bool m_noFont = false;
    QString m_songPath; // what the thread works on
    QString m_path;     // ... once it is ready in the transport
    bool m_adopted = false;
    bool m_playRequested = false;
    bool m_finished = false;
    std::function<void()> m_done;
    Sequencer *m_sequencer = nullptr;
    std::shared_ptr<OutputThread> m_output;
    bool m_outputOpened = false;
    bool m_outputGone = false;
    OutputFeed::Listener m_listener;
    std::function<void(quint64)> m_onEnd;
    quint64 m_endedGeneration = 0; // an end before settle(); 0 for none
    qint64 m_soundedAtMs = -1;
    std::thread m_thread;
};
