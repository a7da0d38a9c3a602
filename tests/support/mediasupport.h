#pragma once

#include <QString>
#include <QVector>

class MediaPlayer;

// Writes a 16-bit stereo WAV file of `ms` milliseconds (a quiet tone) at the player's sample
// rate; false on failure.
bool writeWav(const QString &path, int ms);

// Renders the song on the manual output until it raises finished() and that has been handled
// (the handler may start the next song). False when it did not end within `maxMs` of song time.
bool playToEnd(MediaPlayer *player, int maxMs = 60000);

// Renders `ms` milliseconds of the song on the manual output and lets events run.
void pullMs(MediaPlayer *player, int ms);

// How alike the magnitude spectra (to 5 kHz, Hann window) of the left channels of two renders
// (interleaved L/R) are over 4096 frames from `aFrom` in `a` and `bFrom` in `b`, as a
// normalised correlation: notes of the same keys and instruments match whatever their phases.
double spectrumLikeness(const QVector<float> &a, int aFrom, const QVector<float> &b, int bFrom);
