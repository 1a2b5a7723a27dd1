#!/usr/bin/env bash
# Regenerates the six built-in sounds of the client with sox and lame (Debian packages
# "sox" and "lame"). The build does not run this: the MP3 files it writes are kept in the
# repository and compiled into the program as resources.
#
# Every sound is made of soft sine or plucked tones with short fades at both ends (no
# clicks), kept well below full scale, mono, 44.1 kHz, encoded at 48 kbit/s.
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT

# note NAME DURATION FREQUENCY: one bell-like tone that decays towards its end.
note() {
    sox -q -n -r 44100 -c 1 -b 16 "$tmp/$1.wav" \
        synth "$2" sine "$3" sine "$(awk "BEGIN{print $3*2}")" remix 1-2 \
        fade q 0.004 "$2" "$(awk "BEGIN{print $2*0.85}")" gain -n -9
}

encode() {
    lame --quiet --noreplaygain -m m -b 48 "$tmp/$1.wav" "$1.mp3"
}

# 0 beep: one short high tone (inbox message, end of a ride).
note beep 0.16 1046.5
# 1 alert: an ascending three-note chime (order state, message, scheduled order due).
note a1 0.16 659.3; note a2 0.16 830.6; note a3 0.45 987.8
sox -q "$tmp/a1.wav" "$tmp/a2.wav" "$tmp/a3.wav" "$tmp/alert.wav" reverb 20 50 40 gain -n -9
# 2 click: a very short soft tick.
sox -q -n -r 44100 -c 1 -b 16 "$tmp/click.wav" synth 0.025 sine 1800 fade q 0.002 0.025 0.02 gain -n -12
# 3 connect: two rising notes.
note c1 0.12 523.3; note c2 0.24 784.0
sox -q "$tmp/c1.wav" "$tmp/c2.wav" "$tmp/connect.wav"
# 4 disconnect (played when a car is announced for the order): two falling notes.
note d1 0.14 784.0; note d2 0.30 523.3
sox -q "$tmp/d1.wav" "$tmp/d2.wav" "$tmp/disconnect.wav" reverb 20 50 40 gain -n -9
# 5 order: a plucked major arpeggio.
for f in 523.3 659.3 784.0 1046.5; do
    sox -q -n -r 44100 -c 1 -b 16 "$tmp/o$f.wav" synth 0.22 pluck "$f" fade q 0.003 0.22 0.1 gain -n -9
done
sox -q "$tmp/o523.3.wav" "$tmp/o659.3.wav" "$tmp/o784.0.wav" "$tmp/o1046.5.wav" "$tmp/order.wav" gain -n -9

for s in beep alert click connect disconnect order; do
    encode "$s"
done
ls -l ./*.mp3
