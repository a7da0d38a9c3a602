#!/bin/bash
# Process start to first sound of a resumed song, the whole program against the fluidsynth
# command line with its defaults and with dynamic sample loading, taken in turn at the same kind
# of null sink (bench/first_sound.py: a sink of its own per run, its monitor recorded); then the
# peak memory of each while it plays for 4 s. Prints every run, the medians and the ratios.
# Usage: bench/first_sound_resumed.sh [build-folder] [runs]
#   SOUNDFONT=..., SONG=... override the defaults; DISPLAY is used when set (else offscreen).
# Needs a PulseAudio server and a session bus (run it under dbus-run-session).
set -euo pipefail
BUILD=${1:-build}
RUNS=${2:-3}
SF=${SOUNDFONT:-/usr/share/sounds/sf2/FluidR3_GM.sf2}
SONG=${SONG:-/tmp/lyrette-bench-song.mid}
HERE=$(cd "$(dirname "$0")" && pwd)
[ -f "$SONG" ] || "$BUILD/bench/bench_makesong" "$SONG" >/dev/null

# A home of its own: a resume file whose first and selected entry is the song, no settings.
# The sound server is still found where it was: its address and cookie are passed on.
HOME_DIR=$(mktemp -d)
trap 'rm -rf "$HOME_DIR"' EXIT
mkdir -p "$HOME_DIR/data/Lyrette" "$HOME_DIR/config" "$HOME_DIR/songs"
# The song in a folder of its own: a SoundFont that happens to lie beside it (in /tmp, say)
# would be the one the program plays it on, and the two sides would not play the same.
cp "$SONG" "$HOME_DIR/songs/"
SONG=$HOME_DIR/songs/$(basename "$SONG")
printf '[Index]0\r\n[Continuous]0\r\n[Random]0\r\n%s  %s/\r\n' \
    "$(basename "$SONG")" "$(dirname "$(realpath "$SONG")")" >"$HOME_DIR/data/Lyrette/LyrtRes.dat"
export PULSE_SERVER=${PULSE_SERVER:-$(pactl info | sed -n 's/^Server String: /unix:/p')}
export PULSE_COOKIE=${PULSE_COOKIE:-$HOME/.config/pulse/cookie}
export XDG_DATA_HOME=$HOME_DIR/data XDG_CONFIG_HOME=$HOME_DIR/config
if [ -n "${DISPLAY:-}" ]; then export QT_QPA_PLATFORM=xcb; fi

ours=("$BUILD/lyrette")
dynamic=(fluidsynth -o synth.dynamic-sample-loading=1 -a pulseaudio -i "$SF" "$SONG")
default=(fluidsynth -a pulseaudio -i "$SF" "$SONG")

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One warm-up each (page cache, fonts), then the runs in turn.
"$HERE/first_sound.py" "${ours[@]}" >/dev/null
"$HERE/first_sound.py" "${dynamic[@]}" >/dev/null
"$HERE/first_sound.py" "${default[@]}" >/dev/null
a=() b=() c=()
for _ in $(seq "$RUNS"); do
    a+=("$("$HERE/first_sound.py" "${ours[@]}")")
    b+=("$("$HERE/first_sound.py" "${dynamic[@]}")")
    c+=("$("$HERE/first_sound.py" "${default[@]}")")
    echo "first sound, ms: ours ${a[-1]}  dynamic ${b[-1]}  default ${c[-1]}"
done
ma=$(printf '%s\n' "${a[@]}" | median)
mb=$(printf '%s\n' "${b[@]}" | median)
mc=$(printf '%s\n' "${c[@]}" | median)
echo "medians: ours $ma ms, dynamic-sample-loading $mb ms, default $mc ms"
awk -v a="$ma" -v b="$mb" -v c="$mc" \
    'BEGIN { printf "ratios: %.2fx the dynamic-sample-loading command, %.2fx the default one\n", a / b, a / c }'

peak() { { /usr/bin/time -f %M timeout -s INT 4 "$@" 2>&1 >/dev/null </dev/null || true; } | tail -1; }
pa=$(peak "${ours[@]}")
pb=$(peak "${dynamic[@]}")
pc=$(peak "${default[@]}")
awk -v a="$pa" -v b="$pb" -v c="$pc" 'BEGIN {
    printf "peak memory, 4 s playing: ours %.1f MiB, dynamic %.1f MiB (%.2fx), default %.1f MiB (%.2fx)\n",
        a / 1024, b / 1024, a / b, c / 1024, a / c }'
