#!/usr/bin/env python3
"""Time from a command's start to its first sound at the sound server, in ms.

Usage: bench/first_sound.py COMMAND [ARG ...]

A null sink of its own is loaded and recorded from its monitor (parec, 5 ms latency); the
command is started with PULSE_SINK pointing at it, and the time is taken when the first
recorded block above -60 dBFS arrives. The recording path's own latency is in the figure, the
same for every command measured this way: compare commands side by side, not absolutes.
The command is sent SIGINT once it has sounded (or after 10 s) and killed if it lingers.
"""
import os
import signal
import struct
import subprocess
import sys
import time

THRESHOLD = 33  # of 32768: -60 dBFS


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    sink = 'lyrette_first_sound_%d' % os.getpid()
    module = subprocess.check_output(
        ['pactl', 'load-module', 'module-null-sink', 'sink_name=' + sink]).decode().strip()
    try:
        recorder = subprocess.Popen(
            ['parec', '--latency-msec=5', '--device=' + sink + '.monitor', '--format=s16le',
             '--rate=44100', '--channels=2'], stdout=subprocess.PIPE, bufsize=0)
        fd = recorder.stdout.fileno()
        settle = time.monotonic() + 1.0
        while time.monotonic() < settle:
            os.read(fd, 4096)
        env = dict(os.environ, PULSE_SINK=sink)
        env.setdefault('QT_QPA_PLATFORM', 'offscreen')
        start = time.monotonic()
        command = subprocess.Popen(sys.argv[1:], env=env, stdout=subprocess.DEVNULL,
                                   stderr=subprocess.DEVNULL, start_new_session=True)
        first = None
        while time.monotonic() - start < 10:
            data = os.read(fd, 1024)
            count = len(data) // 2
            if count and max(abs(v) for v in struct.unpack('<%dh' % count, data[:2 * count])) > THRESHOLD:
                first = time.monotonic() - start
                break
        os.killpg(command.pid, signal.SIGINT)
        try:
            command.wait(3)
        except subprocess.TimeoutExpired:
            os.killpg(command.pid, signal.SIGKILL)
            command.wait()
        recorder.kill()
        recorder.wait()
        print('%.0f' % (first * 1000) if first is not None else 'silent')
    finally:
        subprocess.call(['pactl', 'unload-module', module])


if __name__ == '__main__':
    main()
