#!/bin/bash
# The SIGSTOP experiment: a private PulseAudio daemon with a null sink, on a socket of its own
# (the machine's own server is never touched), plays a song through bench_stall; the daemon
# is stopped with SIGSTOP after STOP_AT seconds and continued STOP_FOR seconds later. Whatever
# happens, the daemon is continued and ended on exit.
# Usage: bench/stall.sh [build-folder] [song]   (STOP_AT=4 STOP_FOR=6 SECONDS_PLAYED=16)
set -euo pipefail
BUILD=${1:-build}
SONG=${2:-/tmp/lyrette-bench-song.mid}
SF=${SOUNDFONT:-/usr/share/sounds/sf2/TimGM6mb.sf2}
STOP_AT=${STOP_AT:-4}
STOP_FOR=${STOP_FOR:-6}
PLAYED=${SECONDS_PLAYED:-16}
[ -f "$SONG" ] || "$BUILD/bench/bench_makesong" "$SONG" >/dev/null

RUNTIME=$(mktemp -d /tmp/lyrette-stall.XXXXXX)
SOCKET=$RUNTIME/native
PULSE_RUNTIME_PATH=$RUNTIME PULSE_STATE_PATH=$RUNTIME \
    pulseaudio -n --daemonize=no --exit-idle-time=-1 --use-pid-file=no --log-target=stderr \
    --log-level=error -L "module-null-sink sink_name=stall_null" \
    -L "module-native-protocol-unix socket=$SOCKET auth-anonymous=1" 2>"$RUNTIME/log" &
DAEMON=$!
cleanup() {
    kill -CONT "$DAEMON" 2>/dev/null || true
    kill "$DAEMON" 2>/dev/null || true
    wait "$DAEMON" 2>/dev/null || true
    rm -rf "$RUNTIME"
}
trap cleanup EXIT INT TERM
for _ in $(seq 50); do [ -S "$SOCKET" ] && break; sleep 0.1; done

export QT_QPA_PLATFORM=offscreen PULSE_SERVER=unix:$SOCKET
${BENCH_WRAP:-} "$BUILD/bench/bench_stall" "$SONG" "$PLAYED" "$SF" &
BENCH=$!
sleep "$STOP_AT"
kill -STOP "$DAEMON"
echo "  ---- daemon stopped (SIGSTOP) at about $((STOP_AT * 1000)) ms"
sleep "$STOP_FOR"
kill -CONT "$DAEMON"
echo "  ---- daemon continued (SIGCONT) at about $(((STOP_AT + STOP_FOR) * 1000)) ms"
wait "$BENCH"
