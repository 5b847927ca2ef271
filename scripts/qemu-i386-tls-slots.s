# A 32-bit Linux shared object that scripts/wine-env.sh preloads into the
# 32-bit wine loader when it runs under qemu-i386 (through QEMU_SET_ENV, so
# that only emulated processes see it). It is test machinery only: nothing
# of it reaches the programs we ship.
#
# Why: 32-bit wine gives every thread its own thread-local descriptor for
# %fs (the thread's TEB) with set_thread_area. The kernel keeps those
# descriptors per thread; qemu 7.2's user-mode emulation keeps one table for
# the whole process, so the thread started last overwrites the descriptor of
# every other thread. The next time a thread reloads %fs (wine does so when
# it returns from raising an exception, for example the one behind
# OutputDebugStringA), that thread runs on another thread's TEB and crashes.
#
# The constructor below takes all free thread-local descriptor slots before
# wine starts. Wine's own set_thread_area then fails, and wine falls back to
# one LDT selector per thread; the LDT is per process on Linux too, and qemu
# emulates it faithfully.
        .text
        .type   take_tls_slots, @function
take_tls_slots:
        pushl   %ebx
        pushl   %esi
        subl    $16, %esp               # struct user_desc
        movl    $3, %esi                # Linux has three such slots
1:      movl    $-1, 0(%esp)            # entry_number: any free slot
        movl    $0, 4(%esp)             # base_addr
        movl    $0, 8(%esp)             # limit
        movl    $0x41, 12(%esp)         # seg_32bit | useable
        movl    $243, %eax              # __NR_set_thread_area
        movl    %esp, %ebx
        int     $0x80
        testl   %eax, %eax
        jne     2f                      # no free slot left
        decl    %esi
        jnz     1b
2:      addl    $16, %esp
        popl    %esi
        popl    %ebx
        ret
        .size   take_tls_slots, .-take_tls_slots

        .section .init_array, "aw"
        .align  4
        .long   take_tls_slots
        .section .note.GNU-stack, "", @progbits
