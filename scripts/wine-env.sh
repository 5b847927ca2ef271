# Sourced by the scripts that run Windows programs: a private wine prefix
# with the 64-bit loader, the Japanese code page and no wine chatter.
# Values already set in the environment win.
_vx_root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
export WINEPREFIX=${WINEPREFIX:-$_vx_root/build/wineprefix}
# The wine wrapper prefers the 32-bit loader, which this kind of kernel
# cannot run; the 64-bit one runs our x86_64 programs.
export WINELOADER=${WINELOADER:-/usr/lib/wine/wine64}
export WINESERVER=${WINESERVER:-/usr/lib/wine/wineserver}
export WINEDEBUG=${WINEDEBUG:--all}
# 32-bit programs: the 64-bit loader hands them to the 32-bit one, which runs
# under qemu-i386 (scripts/qemu-i386.sh). qemu 7.2 ignores MAP_FIXED_NOREPLACE;
# with 64 KiB pages wine can still reserve its fixed areas. The preloaded
# object works around qemu's shared thread-local descriptors (see
# scripts/qemu-i386-thread-descriptors.s). GALLIUM_NOSSE=1 keeps the 32-bit
# Mesa (llvmpipe, under wine's Direct3D) off its SSE code: under qemu-i386
# that code ends in a segmentation fault in wine's drawing thread, or, with
# llvmpipe's rasteriser threads off, draws textured quads as nothing, while
# the scalar code draws what the x86_64 build draws. QEMU_SET_ENV hands both
# to emulated processes only.
export QEMU_PAGESIZE=${QEMU_PAGESIZE:-65536}
# wine_loader_for EXE: the loader to start EXE with. A 32-bit program gets
# the 32-bit loader itself: through the 64-bit one it would run under a
# 64-bit start.exe, in that program's desktop instead of its own
# (AppDefaults), and a fault qemu ends it on would come back as exit code 0.
wine_loader_for() {
  local offset machine
  offset=$(od -An -tu4 -j60 -N4 "$1" 2>/dev/null | tr -d ' ')
  [ -n "$offset" ] && machine=$(od -An -tx2 -j$((offset + 4)) -N2 "$1" 2>/dev/null | tr -d ' ')
  if [ "${machine:-}" = 014c ] && [ -x /usr/lib/wine/wine ]; then
    echo /usr/lib/wine/wine
  else
    echo "$WINELOADER"
  fi
}
if [ -f "$_vx_root/build/qemu-i386/thread-descriptors.so" ]; then
  export QEMU_SET_ENV=${QEMU_SET_ENV:-GALLIUM_NOSSE=1,LD_PRELOAD=$_vx_root/build/qemu-i386/thread-descriptors.so}
else
  export QEMU_SET_ENV=${QEMU_SET_ENV:-GALLIUM_NOSSE=1}
fi
export WINEDLLOVERRIDES=${WINEDLLOVERRIDES:-mscoree,mshtml=}
# ANSI code page 932: the library's texts are Shift-JIS.
export LANG=ja_JP.UTF-8 LC_ALL=ja_JP.UTF-8
unset _vx_root
