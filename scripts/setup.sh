#!/usr/bin/env bash
# Installs everything the build and the tests need on a Debian 12 machine.
# Safe to run again: it installs only what is missing.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)

APT_PACKAGES=(
  cmake ninja-build pkg-config dpkg-dev nasm
  g++-mingw-w64-i686-posix g++-mingw-w64-x86-64-posix binutils-mingw-w64
  wine wine64 xvfb xdotool imagemagick x11-utils
  locales fonts-vlgothic
  googletest libgtest-dev libbenchmark-dev clang libclang-rt-14-dev
  # The win64-clang preset links with LLVM's linker.
  lld
  libsdl2-dev libpixman-1-dev
  python3 python3-pil libpng-dev libjpeg62-turbo-dev zlib1g-dev
  # Sound tests: a PulseAudio server of the test's own with a recording null
  # sink (tests/support/audio_sink.sh); sox writes the sound fixtures (IMA
  # ADPCM, Ogg Vorbis) and decodes the references; wine's DirectShow plays
  # music through GStreamer's base and good plugins.
  pulseaudio pulseaudio-utils sox libsox-fmt-base
  gstreamer1.0-plugins-base gstreamer1.0-plugins-good
  # Movies: wine's multimedia stream decodes uncompressed and MJPEG AVI
  # through the same two plugin sets; ffmpeg writes the test movies.
  ffmpeg
  # HTTP tests: a web server on a loopback port.
  nginx
  # The network benchmark's host-side HTTP client (scripts/net_bench.sh).
  curl
  # ./vx run --vnc: the private display served on 127.0.0.1.
  x11vnc
  # namedemo's test loads a keyboard map with hiragana keys (xkbcomp).
  x11-xkb-utils
)

missing=()
for p in "${APT_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "vx: installing ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
# The HTTP tests start nginx themselves on a loopback port. When nginx was
# installed just now, the system service its package may have started (on
# port 80 of every address) is stopped; an nginx that was there before is
# left alone.
if [[ " ${missing[*]} " == *" nginx "* ]] && [ -s /run/nginx.pid ]; then
  nginx -s quit 2>/dev/null || true
fi

# 32-bit Windows programs: Debian's 32-bit wine, whose loader is a 32-bit
# Linux program; this kernel does not run those itself, so qemu's user-mode
# emulator runs it (the binfmt registration below). Installed with its
# recommended packages (OpenGL for Direct3D, FreeType for fonts), as the
# 64-bit wine is.
I386_PACKAGES=(qemu-user-static wine32:i386)
missing=()
for p in "${I386_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "vx: installing ${missing[*]} (32-bit wine, about 1 GB)"
  export DEBIAN_FRONTEND=noninteractive
  dpkg --print-foreign-architectures | grep -qx i386 || dpkg --add-architecture i386
  { apt-get update -qq && apt-get install -y -qq "${missing[@]}"; } ||
    echo "vx: WARNING: could not install ${missing[*]}: the 32-bit tests will be skipped"
fi
bash "$here/scripts/qemu-i386.sh" register || true

# Japanese locale: gives programs under wine the Shift-JIS ANSI code page.
if ! locale -a 2>/dev/null | grep -qi '^ja_JP\.utf8$'; then
  echo "vx: generating ja_JP.UTF-8"
  sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' >> /etc/locale.gen
  locale-gen >/dev/null
fi
