#!/usr/bin/env bash
# 32-bit Windows programs on a kernel that does not run 32-bit Linux
# programs: Debian's 32-bit wine loader runs under qemu's user-mode
# emulator, which the kernel starts through a binfmt_misc registration.
#   qemu-i386.sh register  mount binfmt_misc and register qemu-i386 when
#                          missing (root); says why when it cannot
#   qemu-i386.sh check     prints "ready", or why 32-bit programs cannot run
#                          here (exit code 1)
#   qemu-i386.sh slots     builds the preloaded object of
#                          qemu-i386-thread-descriptors.s into build/qemu-i386/
#                          (binutils and the 32-bit C library of wine32)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
binfmt=/proc/sys/fs/binfmt_misc
qemu=/usr/bin/qemu-i386-static
loader32=/usr/lib/wine/wine
slots=$root/build/qemu-i386/thread-descriptors.so

register() {
  [ -e "$binfmt/qemu-i386" ] && return 0
  if [ ! -e "$binfmt/register" ]; then
    mount -t binfmt_misc binfmt_misc "$binfmt" 2>/dev/null ||
      { echo "vx: cannot mount binfmt_misc: 32-bit programs will not run"; return 1; }
  fi
  [ -e "$binfmt/qemu-i386" ] && return 0
  # 32-bit x86 ELF executables (not shared objects) go to qemu; F: the
  # interpreter is opened now, so it works in other mount namespaces too.
  echo ':qemu-i386:M::\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00\x02\x00\x03\x00:\xff\xff\xff\xff\xff\xfe\xfe\x00\xff\xff\xff\xff\xff\xff\xff\xff\xfe\xff\xff\xff:'"$qemu"':F' \
    > "$binfmt/register" 2>/dev/null ||
    { echo "vx: cannot register qemu-i386 with binfmt_misc: 32-bit programs will not run"; return 1; }
}

check() {
  [ -x "$qemu" ] || { echo "qemu-user-static is not installed"; return 1; }
  [ -x "$loader32" ] || { echo "the 32-bit wine (wine32:i386) is not installed"; return 1; }
  [ -e "$binfmt/qemu-i386" ] || { echo "no binfmt_misc registration for qemu-i386 (run ./vx test as root)"; return 1; }
  grep -qx enabled "$binfmt/qemu-i386" || { echo "the qemu-i386 binfmt_misc registration is disabled"; return 1; }
  QEMU_PAGESIZE=65536 timeout 60 "$loader32" --version >/dev/null 2>&1 ||
    { echo "the 32-bit wine loader does not start through qemu-i386"; return 1; }
  echo ready
}

build_slots() {
  [ "$slots" -nt "$root/scripts/qemu-i386-thread-descriptors.s" ] && return 0
  mkdir -p "$(dirname "$slots")"
  as --32 "$root/scripts/qemu-i386-thread-descriptors.s" -o "$slots.o" &&
    ld -m elf_i386 -shared "$slots.o" /lib/i386-linux-gnu/libc.so.6 -o "$slots" && rm -f "$slots.o"
}

case "${1:-}" in
  register) register ;;
  check) check ;;
  slots) build_slots ;;
  *) sed -n '2,10p' "$0" | sed 's/^# \{0,1\}//'; exit 2 ;;
esac
