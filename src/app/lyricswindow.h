#pragma once

#include "media/lyrics.h"

#include <QTimer>
#include <QWidget>
#include <memory>

class MediaPlayer;
class Preferences;
class QLabel;

// Tools > Lyrics: the words of the song that plays, the line being sung and the next, with the
// syllables sung so far highlighted; "No lyrics" for a song without words. It follows the player
// (play, pause, seek, the next song) by its state and position, and keeps its place and size and
// whether it is open in the preferences, so that it comes back at the next start. Esc closes it.
// GUI thread only.
class LyricsWindow : public QWidget
{
    Q_OBJECT
public:
    static const QString Caption; // "Lyrics - MIDI Lyrette"
    static const QString NoLyrics; // "No lyrics"

    LyricsWindow(MediaPlayer &player, Preferences &preferences, QWidget *parent = nullptr);

    // Shows the window where it was last (or where the window system puts it the first time);
    // `activate`: at the front, with the keyboard focus.
    void open(bool activate = true);
    // The program ends: with the window open its place is kept, and it opens at the next start
    // (the close that the ending application sends it then changes nothing).
    void keepForNextStart();

    // What it shows: the current line, the part of it sung so far (also in the current line's
    // accessible description), the next line.
    QString currentLine() const { return m_place.current; }
    QString sungPart() const { return m_place.sung; }
    QString nextLine() const { return m_place.next; }

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void refresh();
    void followState();
    void display(const LyricsPlace &place, bool haveLyrics);

    MediaPlayer &m_player;
    Preferences &m_preferences;
    QLabel *m_current = nullptr;
    QLabel *m_next = nullptr;
    std::shared_ptr<const Lyrics> m_lyrics;
    LyricsPlace m_place;
    bool m_shownOnce = false;
    bool m_programEnds = false; // the program closes every window now: this one stays "open"
    bool m_haveLyrics = false;
    // While a song plays: the place is read this often (ms), as syllables are sung faster than
    // the player's status interval tells.
    QTimer m_follow;
};
