#include "playback/playbackcontroller.h"

#include "platform/prompter.h"
#include "platform/ticks.h"
#include "playlist/modplaylist.h"
#include "playlist/playlistmodel.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <random>

namespace {

const QString kProgramName = QStringLiteral("MIDI Lyrette");

const QString kMessageCannotStart = QStringLiteral(
    "Cannot start sound. Make sure that this computer has sound hardware and that it is working "
    "properly, or try another MIDI file.");

// Said once while no sound output opens (the first start after start-up says the message
// above instead), and once when the output goes away in the middle of a song.
const QString kMessageNoOutput = QStringLiteral(
    "Cannot start sound: no sound output answers. Make sure that the sound server is running, "
    "then press Play or choose a song.");
const QString kMessageOutputLost = QStringLiteral(
    "The sound server went away: the song stopped where it was. Press Play to go on once it is "
    "back.");

// A MIDI song with no SoundFont to play on says what is missing, in place of the message above.
const QString kMessageNoSoundFont = QStringLiteral(
    "No General MIDI SoundFont is installed: install the package fluid-soundfont-gm or choose "
    "one in Tools > SoundFont...");

constexpr int kStatusIntervalMs = 250;

} // namespace

PlaybackController::PlaybackController(PlaylistModel &model, MediaPlayer &player,
                                       Prompter &prompter, QObject *parent)
    : QObject(parent), m_model(model), m_player(player), m_prompter(prompter),
      m_caption(kProgramName)
{
    // Children, so that the watch is found by its name from the window.
    m_watch.setParent(this);
    m_countdown.setParent(this);
    m_watch.setObjectName(QStringLiteral("tmrBadFile"));
    connect(&m_model, &PlaylistModel::selected, this, &PlaybackController::onSelected);
    connect(&m_player, &MediaPlayer::stateChanged, this, &PlaybackController::onPlayerState);
    connect(&m_player, &MediaPlayer::finished, this, &PlaybackController::onFinished);
    connect(&m_player, &MediaPlayer::outputFailed, this, &PlaybackController::onOutputFailed);
    connect(&m_player, &MediaPlayer::outputLost, this, &PlaybackController::onOutputLost);
    // Queued: the player is in the middle of opening or switching when it says so.
    connect(&m_player, &MediaPlayer::soundFontFailed, this,
            &PlaybackController::onSoundFontFailed, Qt::QueuedConnection);
    connect(&m_watch, &QTimer::timeout, this, &PlaybackController::onWatchTick);
    connect(&m_countdown, &QTimer::timeout, this, &PlaybackController::onCountdownTick);
}

MediaPlayer::Kind PlaybackController::kindFor(const QString &path)
{
    return path.toUpper().contains(QLatin1String(".WAV")) ? MediaPlayer::Kind::Wave
                                                          : MediaPlayer::Kind::Midi;
}

int PlaybackController::randomIndex(int count, int current)
{
    std::mt19937 generator(static_cast<std::mt19937::result_type>(
        std::chrono::high_resolution_clock::now().time_since_epoch().count()));
    std::uniform_real_distribution<double> uniform(0.0, 1.0);
    int c = 0;
    do {
        // The distribution may round up to 1.0 itself; that would name no entry.
        c = std::min(static_cast<int>(uniform(generator) * count), count - 1);
    } while (count > 1 && c == current);
    return c;
}

void PlaybackController::setState(State state)
{
    if (state == m_state)
        return;
    m_state = state;
    emit stateChanged(state);
}

void PlaybackController::setCaption(const QString &caption)
{
    if (caption == kProgramName)
        m_captionFile.clear();
    if (caption == m_caption)
        return;
    m_caption = caption;
    emit captionChanged(caption);
}

void PlaybackController::onSelected(int row)
{
    if (m_shutDown)
        return;
    // Anyone's selection but the skip's own starts afresh: a chain of skips counts only itself.
    if (!m_skipping)
        m_failedInChain = 0;
    // A song chosen during the countdown is what plays next: the countdown selects nothing.
    if (m_state == State::CountingDown)
        endCountdown(false);
    const QString path = EntryPath(m_model.entry(row));
    if (m_player.fileName() != path || m_player.state() != MediaPlayer::State::Playing)
        playItem(row);
    emit selectionHandled(row);
}

void PlaybackController::playItem(int row)
{
    if (m_shutDown)
        return;
    const QString entry = m_model.entry(row);
    const QString path = EntryPath(entry);
    ++m_playGeneration;
    const bool opened = m_player.open(path, kindFor(path));
    if (opened)
        m_player.play();
    // The output failed at once (and onOutputFailed said so): no start to watch, and the
    // caption must not name a song that does not play.
    if (m_outputFailedAt == m_playGeneration) {
        m_watch.stop();
        setState(State::Idle);
        return;
    }
    m_captionFile = path;
    setCaption(EntryTitle(entry) + QStringLiteral(" - ") + kProgramName);

    if (m_player.state() == MediaPlayer::State::Playing) {
        m_watch.stop();
        started();
        return;
    }
    setState(State::Starting);
    // A file that could not even be opened will not start: the watch ends at its first check.
    m_watchTicks = opened ? 0 : kStartTicks - 1;
    m_watch.start(opened ? Ticks::tickMs() : 0);
}

void PlaybackController::onWatchTick()
{
    // Reading a long song is part of opening it, which the watch follows: its ticks start
    // counting once the song is read.
    if (m_player.readingSong())
        return;
    if (++m_watchTicks < kStartTicks)
        return;
    m_watch.stop();
    gaveUp();
}

void PlaybackController::started()
{
    m_toldNoOutput = false;
    m_toldOutputLost = false;
    m_failedInChain = 0;
    const bool first = m_firstPlay;
    m_firstPlay = false;
    setState(State::Playing);
    if (first)
        emit firstStartSettled();
}

void PlaybackController::gaveUp()
{
    // A start still on its way (a SoundFont still loading) must not sound later behind the
    // message or the next song.
    if (m_player.state() != MediaPlayer::State::Playing)
        m_player.close();
    setState(State::Idle);
    const bool first = m_firstPlay;
    m_firstPlay = false;
    if (m_player.lacksSoundFont() && !m_toldNoSoundFont) {
        // Said once, in place of the first song's "Cannot start sound" too: no MIDI song plays
        // until a SoundFont is installed or chosen. WAV files still do, so the list goes on.
        m_toldNoSoundFont = true;
        warn(kMessageNoSoundFont);
        if (first)
            emit firstStartSettled();
        else
            skipFailedEntry();
    } else if (first) {
        warn(kMessageCannotStart);
        emit firstStartSettled();
    } else if (!m_player.outputAvailable()) {
        noOutput(); // no song can start now: walking the list would only skip them all
    } else {
        skipFailedEntry();
    }
}

QString PlaybackController::soundFontFailedMessage(const QString &path)
{
    const QFileInfo file(path);
    QString why;
    if (!file.exists())
        why = QStringLiteral("the file does not exist");
    else if (!file.isFile() || !file.isReadable())
        why = QStringLiteral("the file cannot be read");
    else
        why = QStringLiteral("it is not a SoundFont, or it is damaged or cut short");
    return QStringLiteral("Cannot use the SoundFont %1: %2. The song plays on the next SoundFont "
                          "in line (the one chosen in Tools > SoundFont..., then the system's).")
        .arg(QDir::toNativeSeparators(path), why);
}

void PlaybackController::onSoundFontFailed(const QString &path)
{
    if (!m_shutDown)
        warn(soundFontFailedMessage(path));
}

void PlaybackController::warn(const QString &text)
{
    m_prompter.show(m_messageParent, QMessageBox::Warning, text, QMessageBox::Ok);
}

void PlaybackController::noOutput()
{
    setCaption(kProgramName); // nothing plays, whatever was chosen
    m_failedInChain = 0;
    if (m_toldNoOutput)
        return;
    m_toldNoOutput = true;
    warn(kMessageNoOutput);
}

void PlaybackController::onOutputFailed()
{
    if (m_shutDown)
        return;
    m_outputFailedAt = m_playGeneration;
    // The song stays open where it is: Play tries the output again.
    if (m_state == State::Starting)
        m_watch.stop();
    if (m_state == State::Starting || m_state == State::Playing)
        setState(State::Idle);
    const bool first = m_firstPlay;
    m_firstPlay = false;
    if (first) {
        setCaption(kProgramName);
        m_toldNoOutput = true;
        warn(kMessageCannotStart);
        emit firstStartSettled();
        return;
    }
    noOutput();
}

void PlaybackController::onOutputLost()
{
    if (m_shutDown)
        return;
    setState(State::Idle);
    setCaption(kProgramName);
    if (m_toldOutputLost)
        return;
    m_toldOutputLost = true;
    warn(kMessageOutputLost);
}

void PlaybackController::skipFailedEntry()
{
    // With Continuous Play on and nothing playable, skipping would go round the list for ever:
    // a whole round of failures ends playback instead.
    if (m_failedInChain + 1 >= m_model.count()) {
        m_failedInChain = 0;
        return;
    }
    ++m_failedInChain;
    // From the event loop, so that a long run of unplayable entries never deepens the stack; a
    // selection made in between (the user's) supersedes the skip.
    const quint64 generation = m_playGeneration;
    QMetaObject::invokeMethod(
        this,
        [this, generation] {
            if (generation != m_playGeneration || m_shutDown)
                return;
            m_skipping = true;
            playNext(false);
            m_skipping = false;
        },
        Qt::QueuedConnection);
}

void PlaybackController::onPlayerState(MediaPlayer::State state)
{
    switch (state) {
    case MediaPlayer::State::Playing:
        if (m_state == State::Starting && m_watch.isActive() && !m_shutDown) {
            m_watch.stop();
            started();
        } else if (m_state == State::CountingDown) {
            // The user played the song again: what plays is chosen, the countdown is over.
            endCountdown(false);
            setState(State::Playing);
        } else {
            setState(State::Playing);
        }
        break;
    case MediaPlayer::State::Paused:
        if (m_state != State::CountingDown && m_state != State::Starting)
            setState(State::Paused);
        break;
    case MediaPlayer::State::Closed:
        // A song that turned out unplayable once read (a long one is read in the background)
        // will not start: the same end as a file that could not even be opened.
        if (m_state == State::Starting && m_watch.isActive() && !m_shutDown) {
            m_watch.stop();
            gaveUp();
            break;
        }
        [[fallthrough]];
    case MediaPlayer::State::Stopped:
        if (m_state == State::Playing || m_state == State::Paused)
            setState(State::Idle);
        break;
    case MediaPlayer::State::Loading:
        break;
    }
}

void PlaybackController::onFinished()
{
    if (m_shutDown)
        return;
    setState(State::Idle);
    ++m_songsPlayed;
    emit songsPlayedChanged(m_songsPlayed);
    playNext(true);
}

void PlaybackController::playNext(bool withDelay)
{
    if (m_shutDown)
        return;
    const int count = m_model.count();
    After after;
    if (m_random && count > 0)
        after = After::Random;
    else if (m_model.currentRow() + 1 < count)
        after = After::Following;
    else if (m_continuous && count > 0)
        after = After::First;
    else
        return; // playback stops after the last entry
    if (withDelay && startCountdown(after))
        return;
    selectAfter(after);
}

void PlaybackController::selectAfter(After after)
{
    // The list may have changed during the countdown.
    const int count = m_model.count();
    switch (after) {
    case After::Random:
        if (count > 0)
            m_model.select(randomIndex(count, m_model.currentRow()));
        break;
    case After::Following:
        // A selection made meanwhile may have been the last entry.
        if (m_model.currentRow() + 1 < count)
            m_model.select(m_model.currentRow() + 1);
        break;
    case After::First:
        if (count > 0)
            m_model.select(0);
        break;
    }
}

bool PlaybackController::startCountdown(After after)
{
    if (m_delaySeconds <= 0)
        return false;
    m_after = after;
    m_secondsLeft = m_delaySeconds;
    // No status events while the countdown owns the position fields.
    m_player.setStatusInterval(0);
    setState(State::CountingDown);
    emit countdownChanged(m_secondsLeft);
    m_countdown.start(Ticks::tickMs());
    return true;
}

void PlaybackController::onCountdownTick()
{
    --m_secondsLeft;
    emit countdownChanged(m_secondsLeft);
    if (m_secondsLeft <= 0)
        endCountdown(true);
}

void PlaybackController::endCountdown(bool selectNext)
{
    m_countdown.stop();
    m_player.setStatusInterval(kStatusIntervalMs);
    setState(State::Idle);
    emit countdownFinished();
    if (selectNext && !m_shutDown)
        selectAfter(m_after);
}

void PlaybackController::previous()
{
    const int k = m_model.currentRow();
    if (k > 0)
        m_model.select(k - 1);
}

void PlaybackController::play()
{
    if (!m_shutDown)
        m_player.play();
}

void PlaybackController::pause()
{
    abandonStart();
    m_player.pause();
}

void PlaybackController::stop()
{
    abandonStart();
    m_player.stop();
}

void PlaybackController::abandonStart()
{
    // Pause or Stop while a song is still starting (a media key, the desktop's applet): the
    // user asked for silence, so the start is not watched to a failure, nothing is reported
    // and nothing skipped. The song stays open; Play starts it.
    if (m_state != State::Starting)
        return;
    m_watch.stop();
    ++m_playGeneration;
    setState(State::Idle);
}

void PlaybackController::seekAndPlay(qint64 ms)
{
    m_player.seek(ms);
    play();
    emit sought();
}

void PlaybackController::closeSong()
{
    m_watch.stop();
    if (m_state == State::CountingDown)
        endCountdown(false);
    m_player.close();
    setCaption(kProgramName);
    setState(State::Idle);
}

void PlaybackController::shutdown()
{
    m_shutDown = true;
    m_watch.stop();
    m_countdown.stop();
    m_player.close();
    setState(State::Idle);
}
