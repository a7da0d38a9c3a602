// What loading a SoundFont with dynamic sample loading costs before a song can sound, step by
// step as the SoundFont host takes them: the first synthesizer, FluidSynth's index of the
// presets (every preset, instrument and sample header; no samples), the samples of the two
// presets every fresh synthesizer chooses (program 0, the first drum kit), then those of the
// song's other programs. ROUNDS rounds in one process (after the first, the file is in the
// page cache and FluidSynth's tables are made); medians of the rounds after the first. Then
// FluidSynth's index of the same file seen with only the presets the song uses (program 0 and
// the first drum kit too): what reading only those would cost instead; and the host's whole
// load of those presets as a start takes it.
// Usage: bench_soundfont <soundfont.sf2> <song.mid> [ROUNDS]
#include "media/midifile.h"
#include "media/soundfonthost.h"
#include "media/soundfontsubset.h"

#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <fluidsynth.h>

namespace {
using Clock = std::chrono::steady_clock;
double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}
void quiet(int, const char *, void *) {}
} // namespace

int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s <soundfont.sf2> <song.mid> [ROUNDS]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv); // the host posts what it has done
    for (int level : {FLUID_PANIC, FLUID_ERR, FLUID_WARN, FLUID_INFO, FLUID_DBG})
        fluid_set_log_function(level, quiet, nullptr);
    QFile songFile(QString::fromLocal8Bit(argv[2]));
    if (!songFile.open(QIODevice::ReadOnly))
        return 1;
    const MidiSong song = ReadMidiSong(songFile.readAll());
    const QVector<MidiProgram> programs = ProgramsUsed(song);
    const int rounds = argc > 3 ? std::max(2, std::atoi(argv[3])) : 6;

    std::vector<double> synthMs, indexMs, defaultsMs, songMs, totalMs;
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point start = Clock::now();
        fluid_settings_t *settings = new_fluid_settings();
        fluid_settings_setnum(settings, "synth.sample-rate", 44100);
        fluid_settings_setint(settings, "synth.cpu-cores", 1);
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
        fluid_synth_t *synth = new_fluid_synth(settings);
        const double synthDone = msSince(start);
        Clock::time_point step = Clock::now();
        const int id = fluid_synth_sfload(synth, argv[1], 0);
        if (id == FLUID_FAILED)
            return 1;
        const double index = msSince(step);
        step = Clock::now();
        fluid_synth_pin_preset(synth, id, 0, 0);
        fluid_synth_pin_preset(synth, id, 128, 0);
        const double defaults = msSince(step);
        step = Clock::now();
        for (const MidiProgram &program : programs) {
            if ((program.bank == 0 || program.bank == 128) && program.program == 0)
                continue;
            fluid_synth_pin_preset(synth, id, program.bank, program.program);
        }
        const double songPresets = msSince(step);
        const double total = msSince(start);
        std::printf("round %d: synthesizer %.1f ms, preset index %.1f ms, program 0 and drums "
                    "%.1f ms, the song's %d other programs %.1f ms; %.1f ms in all\n",
                    round + 1, synthDone, index, defaults, int(programs.size()), songPresets,
                    total);
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        if (round == 0)
            continue;
        synthMs.push_back(synthDone);
        indexMs.push_back(index);
        defaultsMs.push_back(defaults);
        songMs.push_back(songPresets);
        totalMs.push_back(total);
    }
    std::printf("medians: synthesizer %.1f ms, preset index %.1f ms (%.0f%%), program 0 and drums "
                "%.1f ms, the song's others %.1f ms; %.1f ms in all\n",
                median(synthMs), median(indexMs), 100 * median(indexMs) / median(totalMs),
                median(defaultsMs), median(songMs), median(totalMs));

    QVector<int> chosen{0, 128 * 128};
    for (const MidiProgram &program : programs)
        chosen << program.bank * 128 + program.program;
    std::vector<double> subsetMs, subsetIndexMs;
    for (int round = 0; round < rounds; ++round) {
        fluid_settings_t *settings = new_fluid_settings();
        fluid_settings_setint(settings, "synth.dynamic-sample-loading", 1);
        fluid_synth_t *synth = new_fluid_synth(settings);
        const Clock::time_point start = Clock::now();
        std::shared_ptr<SoundFontSubset> subset =
            MakeSoundFontSubset(QString::fromLocal8Bit(argv[1]),
                                [&](const QVector<int> &) { return chosen; });
        if (!subset) {
            std::printf("no subset can be made of this SoundFont\n");
            return 0;
        }
        const double made = msSince(start);
        QByteArray name;
        fluid_synth_add_sfloader(synth, NewSubsetLoader(settings, subset, &name));
        const Clock::time_point step = Clock::now();
        const int id = fluid_synth_sfload(synth, name.constData(), 0);
        const double index = msSince(step);
        if (id == FLUID_FAILED)
            return 1;
        delete_fluid_synth(synth);
        delete_fluid_settings(settings);
        if (round == 0)
            continue;
        subsetMs.push_back(made);
        subsetIndexMs.push_back(index);
    }
    std::printf("only the song's presets: the subset made in %.1f ms, its index %.1f ms (the "
                "whole index %.1f ms)\n",
                median(subsetMs), median(subsetIndexMs), median(indexMs));

    // The whole of it as a start takes it: the host's reader made beforehand, the subset, its
    // index and the samples of the song's presets read three at a time, until Ready.
    std::vector<double> hostMs;
    for (int round = 0; round < rounds; ++round) {
        const Clock::time_point start = Clock::now();
        SoundFontHost host(QString::fromLocal8Bit(argv[1]));
        host.prepare();
        host.startLoading(programs);
        if (!host.waitUntilLoaded())
            return 1;
        const double ready = msSince(start);
        host.joinLoader();
        if (round > 0)
            hostMs.push_back(ready);
    }
    std::printf("the host's load of the song's presets, as a start takes it: Ready after %.1f ms "
                "(one after another: their samples %.1f ms, the subset's index %.1f ms)\n",
                median(hostMs), median(defaultsMs) + median(songMs), median(subsetIndexMs));
    return 0;
}
