#!/usr/bin/env bash
# Plays the real program through a private sound server (PulseAudio, or PipeWire's PulseAudio
# service with SERVER=pipewire) into a null sink, records the sink's monitor, and reports the
# server's underruns of the game's stream, dropouts inside notes, note onsets against the tick
# schedule and the tune table, the 10 ms gaps, and the delay from a tone change to its sound.
# The measurement is tests/lib/pulse_measure.sh, which the pulse_audio test runs too.
# Usage: bench/pulse_measure.sh [build dir] [seconds of music]   (defaults: build/release, 60)
# CHECK=1 makes the exit code fail on an underrun, a dropout, a note start or gap more than 1 ms
# off the change sent, or a tune not heard; KEEP=1 keeps the work folder. BURST=MIN-MAX runs the
# game on one core (CORE, the last by default) with bursts of MIN to MAX ms of CPU there, one every
# 250 ms, at a real-time priority when the system allows it (not with NORT=1), SDL's audio thread
# on the other cores: the tick comes late as on a busy machine. Nothing outside the work folder is
# used: no system or session sound service. PROGRAM plays another build of the game (an older
# one, say) with this build's files and analysis; the report also gives what the game and the
# server cost while the tune played, and each of the game's threads.
exec bash "$(dirname "$0")/../tests/lib/pulse_measure.sh" "$@"
