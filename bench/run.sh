#!/bin/bash
# Runs every benchmark once with public tools and prints the figures bench/README.md quotes.
# Usage: bench/run.sh [build-folder]   (SOUNDFONT=..., SONG=... override the defaults)
# The real-time part needs a PulseAudio server; without one it starts a null sink.
set -euo pipefail
BUILD=${1:-build}
SF=${SOUNDFONT:-/usr/share/sounds/sf2/FluidR3_GM.sf2}
SONG=${SONG:-/tmp/lyrette-bench-song.mid}
SECONDS_PLAYED=25
export QT_QPA_PLATFORM=offscreen
TIME_FORMAT="%e s wall, %U s user, %S s sys, %M KiB peak RSS"

# CPU seconds (user+sys) a command uses from 3 s after its start for WINDOW seconds: the cost
# of playing, without loading the SoundFont.
cpu_while_playing() {
    local window=$1; shift
    "$@" >/dev/null 2>&1 &
    local pid=$! hz u1 s1 u2 s2
    hz=$(getconf CLK_TCK)
    sleep 3
    read -r u1 s1 < <(awk '{print $14, $15}' "/proc/$pid/stat")
    sleep "$window"
    read -r u2 s2 < <(awk '{print $14, $15}' "/proc/$pid/stat")
    kill -TERM "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
    awk -v u=$((u2 - u1)) -v s=$((s2 - s1)) -v hz="$hz" -v w="$window" \
        'BEGIN { printf "%.2f s user, %.2f s sys in %d s\n", u / hz, s / hz, w }'
}

"$BUILD/bench/bench_makesong" "$SONG"

echo "== offline render"
/usr/bin/time -f "ours:       $TIME_FORMAT" "$BUILD/bench/bench_render" "$SF" "$SONG"
/usr/bin/time -f "fluidsynth: $TIME_FORMAT" \
    fluidsynth -ni -F /tmp/lyrette-bench-render.wav -r 44100 "$SF" "$SONG" >/dev/null
echo "fluidsynth rendered $(soxi -D /tmp/lyrette-bench-render.wav 2>/dev/null || echo '?') s of audio"

echo "== real time, $SECONDS_PLAYED s"
if ! pactl info >/dev/null 2>&1; then
    pulseaudio -n --daemonize=yes --exit-idle-time=-1 \
        -L "module-null-sink sink_name=lyrette_null" -L module-native-protocol-unix
    sleep 1
fi
/usr/bin/time -f "ours, whole process:       $TIME_FORMAT" \
    "$BUILD/bench/bench_realtime" "$SF" "$SONG" "$SECONDS_PLAYED"
/usr/bin/time -f "fluidsynth, whole process: $TIME_FORMAT" \
    timeout -s INT "$SECONDS_PLAYED" fluidsynth -ni -a pulseaudio "$SF" "$SONG" >/dev/null || true
echo "ours, while playing:       $(cpu_while_playing 20 "$BUILD/bench/bench_realtime" "$SF" "$SONG" 30)"
echo "fluidsynth, while playing: $(cpu_while_playing 20 fluidsynth -ni -a pulseaudio "$SF" "$SONG")"

echo "== first open and play"
/usr/bin/time -f "$TIME_FORMAT" "$BUILD/bench/bench_firstopen" "$SF" "$SONG"

echo "== command to silence at the sink"
"$BUILD/bench/bench_pauselatency" 10 5
"$BUILD/bench/bench_pauselatency" 10 25

echo "== idle, 60 s"
"$BUILD/bench/bench_idle" fresh 60 &
"$BUILD/bench/bench_idle" stopped 60 "$SONG" "$SF" &
wait

echo "== the window's thread while a private sound server is stopped (SIGSTOP)"
STOP_FOR=10 SECONDS_PLAYED=22 "$(dirname "$0")/stall.sh" "$BUILD" "$SONG"

echo "== first sound at the sink, ms"
echo "ours:       $("$(dirname "$0")/first_sound.py" "$BUILD/bench/bench_realtime" "$SF" "$SONG" 3)"
echo "fluidsynth: $("$(dirname "$0")/first_sound.py" fluidsynth -a pulseaudio -i "$SF" "$SONG")"

echo "== the window with long lists, on two cores (README-window.md)"
for names in sorted random; do
    taskset -c 0,1 "$BUILD/bench/bench_freeze" 100000 "$names"
done
taskset -c 0,1 "$BUILD/bench/bench_freeze" 1000000 random
"$BUILD/bench/bench_resume" 1000000
