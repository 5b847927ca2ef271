#!/usr/bin/env bash
# Makes the music test's fixture with sox (Debian's package sox):
# tone.ogg, 1.5 s of a 440 Hz sine at half scale, 44100 Hz mono Ogg Vorbis.
set -euo pipefail
cd "$(dirname "$0")/music_fixtures"
sox -n -r 44100 -c 1 tone.ogg synth 1.5 sine 440 vol 0.5
