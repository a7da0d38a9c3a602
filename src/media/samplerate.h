#pragma once

// The rate, in frames a second, at which every device renders and every output plays: the
// synthesizer runs at it and WAV files of other rates are resampled to it.
constexpr int kSampleRate = 44100;
