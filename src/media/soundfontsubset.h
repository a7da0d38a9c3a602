#pragma once

#include <QByteArray>
#include <QString>
#include <QVector>
#include <functional>
#include <memory>
#include <vector>

#include <fluidsynth.h>

// A SoundFont 2 file seen with only some of its presets: the same file up to its preset data
// (the samples stay where they are, read from the file itself), then preset data that holds
// only the chosen presets, their instruments and their samples' headers. FluidSynth reads the
// index of a few presets in a millisecond, where the whole General MIDI set takes tens: the
// SoundFont host reads the first song's presets so, and the whole index afterwards.
struct SoundFontSubset {
    QString path;             // the real file
    qint64 hydraOffset = 0;   // where the file's preset data (LIST pdta) begins
    QByteArray hydra;         // the preset data of the chosen presets, a whole LIST chunk
    quint32 riffSize = 0;     // the RIFF size of the file seen this way
    QVector<int> keys;        // bank * 128 + program of every preset the whole file holds
    QVector<int> chosenKeys;  // those the subset holds
    QVector<qint64> chosenBytes; // the bytes of sample data each of them reads, in that order
    QVector<QVector<int>> chosenSamples; // and the samples it reads (as the preset data it was made of numbers them)

    qint64 size() const { return hydraOffset + hydra.size(); }
};

// The subset of `path` that holds the presets `choose` picks (bank * 128 + program) from every
// preset of the file; nullptr when it is not a SoundFont 2 file laid out as usual (INFO, sdta,
// pdta) or holds none of them. Any thread.
std::shared_ptr<SoundFontSubset>
MakeSoundFontSubset(const QString &path,
                    const std::function<QVector<int>(const QVector<int> &keys)> &choose);
// The subset of `of` that holds the presets `keys` of it, made of what `of` holds in memory (the
// file is not read again); nullptr when `of` holds none of them.
std::shared_ptr<SoundFontSubset> MakeSoundFontSubset(const SoundFontSubset &of, const QVector<int> &keys);

// A loader for FluidSynth that reads `subset` under the name it returns (the real files and
// every other name are left to the other loaders). The subset is kept as long as the loader
// and every file it opened. Any thread.
fluid_sfloader_t *NewSubsetLoader(fluid_settings_t *settings,
                                  std::shared_ptr<SoundFontSubset> subset, QByteArray *name);

// The chosen presets of `subset` in `count` shares of about as many bytes of samples each,
// for readers that read a share each: presets that use a sample in common are in one share.
std::vector<QVector<int>> DivideIntoShares(const SoundFontSubset &subset, int count);
