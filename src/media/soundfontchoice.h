#pragma once

#include <QString>
#include <QStringList>

// Which SoundFont a MIDI song plays on. Collections of game and tracker music ship a SoundFont
// of their own next to their songs, so one beside the song comes first: Song.sf2 or Song.sf3
// next to Song.mid (the song's own name as it is on disk; the extension in any case), or else
// the one SoundFont of the song's folder when it holds exactly one. Then the listener's choice,
// then the system's General MIDI SoundFont. Plain file-system work, no widgets, any thread:
// cheap enough for main() to call before the window exists (one listing of the song's folder).

// The SoundFont beside `songPath`, or "" when there is none.
QString SoundFontBesideSong(const QString &songPath);

// Every SoundFont `songPath` may play on, best first: the one beside it, `chosen` (the
// listener's; "" for none) and `systemDefault` ("" when the system has none). Empty names and
// repeats are left out; the list is empty when there is no SoundFont at all.
QStringList SoundFontCandidates(const QString &songPath, const QString &chosen,
                                const QString &systemDefault);
