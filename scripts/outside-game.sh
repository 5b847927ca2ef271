#!/usr/bin/env bash
# The library as a game programmer gets it: `cmake --install` of the win64
# and win32 builds into prefixes under build/outside-game, then
# examples/outside-game configured and built against each prefix with
# nothing but find_package(Vexlo), as a project of its own. Every imported
# DLL of both programs must be a system DLL (no C/C++ runtime, no image or
# sound library); the x86_64 program runs under wine (the caller provides
# DISPLAY and the wine prefix) and must exit with 0 and log its steps and the
# library's start and end.
# Usage: outside-game.sh [x86_64|i686 ...] (both by default; x86_64 is run).
# Prints "outside-game: PASS" or "outside-game: FAIL: reason".
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
work=$root/build/outside-game
source "$root/scripts/wine-env.sh"

fail() {
  echo "outside-game: FAIL: $*"
  exit 1
}

preset_of() { [ "$1" = i686 ] && echo win32 || echo win64; }

# The DLLs a Windows system has: the names of wine's own Windows DLLs, less
# the ones that only stand in for libraries a program would bring itself.
system_dlls=$(ls /usr/lib/x86_64-linux-gnu/wine/x86_64-windows/ 2>/dev/null | tr 'A-Z' 'a-z' |
  grep '\.dll$' | grep -Ev '^(lib.*|zlib1)\.dll$')
[ -n "$system_dlls" ] || fail "no list of wine's Windows DLLs in /usr/lib/x86_64-linux-gnu/wine/x86_64-windows"

# check_imports EXE: every DLL the program imports is a system DLL.
check_imports() {
  local exe=$1 dll found=0
  while read -r dll; do
    found=1
    grep -qxF "$(tr 'A-Z' 'a-z' <<<"$dll")" <<<"$system_dlls" ||
      fail "$exe imports $dll, which is no system DLL"
  done < <(objdump -p "$exe" | awk '/DLL Name:/ { print $3 }')
  [ $found = 1 ] || fail "objdump found no imports in $exe"
}

# build_game ARCH: install the preset, then configure and build the game.
build_game() {
  local arch=$1 preset prefix game
  preset=$(preset_of "$arch")
  prefix=$work/prefix-$arch
  game=$work/game-$arch
  [ -f "$root/build/$preset/build.ninja" ] || fail "build/$preset is not built"
  rm -rf "$prefix" "$game"
  cmake --install "$root/build/$preset" --prefix "$prefix" >"$work/install-$arch.log" 2>&1 ||
    fail "cmake --install build/$preset failed ($work/install-$arch.log)"
  for f in include/Vexlo.h lib/libVexlo.a lib/cmake/Vexlo/VexloConfig.cmake \
    lib/cmake/Vexlo/VexloConfigVersion.cmake lib/pkgconfig/vexlo.pc; do
    [ -f "$prefix/$f" ] || fail "$f is missing from the installed $preset package"
  done
  # A cross compiler and the install prefix: no file of this tree.
  cmake -S "$root/examples/outside-game" -B "$game" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_SYSTEM_NAME=Windows -DCMAKE_SYSTEM_PROCESSOR="$arch" \
    -DCMAKE_CXX_COMPILER="$arch-w64-mingw32-g++-posix" \
    -DCMAKE_PREFIX_PATH="$prefix" >"$work/configure-$arch.log" 2>&1 ||
    fail "configuring the $arch game failed ($work/configure-$arch.log)"
  cmake --build "$game" >"$work/build-$arch.log" 2>&1 ||
    fail "building the $arch game failed ($work/build-$arch.log)"
  check_imports "$game/outside_game.exe"
  # The pkg-config file names existing libraries and the same link line
  # builds the game without CMake.
  local libs
  libs=$(PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig pkg-config --cflags --libs vexlo) ||
    fail "pkg-config does not read the installed vexlo.pc"
  # shellcheck disable=SC2086
  "$arch-w64-mingw32-g++-posix" -mwindows -o "$game/outside_game_pc.exe" \
    "$root/examples/outside-game/main.cpp" $libs >"$work/pkg-config-$arch.log" 2>&1 ||
    fail "linking the $arch game with pkg-config's flags failed ($work/pkg-config-$arch.log)"
  check_imports "$game/outside_game_pc.exe"
}

# The log of the run in UTF-8.
log_text() { iconv -f CP932 -t UTF-8 "$1/AppLog.txt" 2>/dev/null | tr -d '\r'; }

run_game() {
  local game=$work/game-x86_64 run=$work/run rc=0
  rm -rf "$run" && mkdir -p "$run"
  cp "$game/outside_game.exe" "$game/Sprite.png" "$run/"
  (cd "$run" && timeout 120 "$WINELOADER" outside_game.exe </dev/null >/dev/null 2>wine-stderr.txt) || rc=$?
  [ $rc -eq 0 ] || fail "outside_game.exe exited with $rc ($run/AppLog.txt: $(log_text "$run" | tail -3))"
  local line after=0 n text
  # In this order: the library started, the game's own lines, the library ended.
  for text in "DirectDraw 関連の初期化は正常に終了しました" "outside-game: started" \
    "outside-game: Sprite.png is 48x32" "outside-game: 5 frames drawn" "ＣＯＭを終了... 完了"; do
    n=$(log_text "$run" | awk -v after=$after -v text="$text" 'NR > after && index($0, text) { print NR; exit }')
    [ -n "$n" ] || fail "no '$text' after line $after of $run/AppLog.txt"
    after=$n
  done
  line=$(log_text "$run" | grep -F 'outside-game:' | grep -F failed) && fail "the game logged: $line"
  return 0
}

arches=("$@")
[ ${#arches[@]} -gt 0 ] || arches=(x86_64 i686)
mkdir -p "$work"
for arch in "${arches[@]}"; do
  case "$arch" in x86_64|i686) ;; *) fail "unknown target $arch" ;; esac
  build_game "$arch"
  echo "outside-game: $arch built against build/outside-game/prefix-$arch; imports only system DLLs"
  [ "$arch" != x86_64 ] || run_game
done
echo "outside-game: PASS"
