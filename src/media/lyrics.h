#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVector>

struct MidiSong;

// The words of a song as a karaoke display shows them: lines of syllables, each with the time
// it is sung. Pure values, any thread.
struct LyricSyllable {
    double ms = 0; // from the start of the song
    QString text;
};

struct LyricLine {
    QVector<LyricSyllable> syllables; // at least one, with some text that is not blank
    bool startsParagraph = false;     // a "\" of a karaoke file, or a blank line, came before it

    double ms() const { return syllables.constFirst().ms; }
    QString text() const; // the syllables joined, without blanks at either end
};

struct Lyrics {
    QString title;    // the first "@T" line of a karaoke file, else the first track's name
    QString language; // "@L"
    QStringList info; // "@I" lines, and the "@T" lines after the first (author, copyright)
    QVector<LyricLine> lines;

    bool isEmpty() const { return lines.isEmpty(); }
    // Every line, one a line; a blank line before each paragraph but the first.
    QString text() const;
};

// What a display of the current line and the next shows at a time of the song.
struct LyricsPlace {
    int line = -1;   // the current line, -1 when the song has no words
    QString current; // its text
    QString sung;    // the start of `current` sung by then (its syllables at or before the time)
    QString next;    // the line after it, "" after the last
};

// The line being sung at `ms`: the last one that has begun, or the first before any has.
LyricsPlace LyricsAt(const Lyrics &lyrics, double ms);

// The words of `song`. Its lyric events when it has any; otherwise the text events of a karaoke
// file (.kar: the tracks named "Words" or holding "@" lines). The karaoke conventions hold in
// both: "@" lines are headers, kept apart from the words; "/" at the start of an event begins a
// new line and "\" a new paragraph; a carriage return or line feed in an event ends its line.
Lyrics LyricsOfSong(const MidiSong &song);

// The encoding of a song's texts, decided once from all of them: "UTF-8" when every byte is
// valid UTF-8 (plain ASCII too), otherwise what uchardet finds when the texts decode cleanly in
// it, and "WINDOWS-1252" as the last resort (and for ISO-8859-1, which it extends).
QString SongTextEncoding(const QList<QByteArray> &texts);

// Each of `texts` decoded in their one encoding (SongTextEncoding); control characters other
// than line breaks are dropped.
QStringList DecodeSongTexts(const QList<QByteArray> &texts);
