# A 32-bit Linux shared object that scripts/wine-env.sh preloads into the
# 32-bit wine loader when it runs under qemu-i386 (through QEMU_SET_ENV, so
# that only emulated processes see it). It is test machinery only: nothing
# of it reaches the programs we ship.
#
# Why: Linux keeps the thread-local descriptor slots of set_thread_area per
# thread; qemu 7.2's user-mode emulation keeps one table for the whole
# process, so the thread started last overwrites the descriptor of every
# other thread. 32-bit wine gives each thread's %fs (its TEB) such a slot,
# and the C library each thread's %gs (its thread pointer). The next time a
# thread reloads %fs or %gs (wine does in its signal handlers and when it
# returns from raising an exception, for example the one behind every
# OutputDebugStringA), the thread runs on another thread's TEB or C library
# state and crashes.
#
# What this object does:
# - At start it takes every free slot, so that wine's own set_thread_area
#   fails and wine falls back to one LDT selector per thread for %fs (the
#   LDT is per process on Linux too, and qemu emulates it faithfully).
# - It moves the main thread's %gs, and that of every thread made with
#   pthread_create, to an LDT selector of its own with the same base.
# - Around pthread_create it puts the caller's pointer back into slot 6 and
#   %gs on it, since the C library hands the new thread the slot of the
#   caller's %gs.
        .text
__x86.get_pc_thunk.bx:
        movl    (%esp), %ebx
        ret

# take_tls_slots: takes every free thread-local descriptor slot.
take_tls_slots:
        pushl   %ebx
        pushl   %esi
        subl    $16, %esp
        movl    $3, %esi
1:      movl    $-1, 0(%esp)
        movl    $0, 4(%esp)
        movl    $0, 8(%esp)
        movl    $0x41, 12(%esp)
        movl    $243, %eax              # __NR_set_thread_area
        movl    %esp, %ebx
        int     $0x80
        testl   %eax, %eax
        jne     2f
        decl    %esi
        jnz     1b
2:      addl    $16, %esp
        popl    %esi
        popl    %ebx
        ret

# gs_to_ldt: moves the calling thread's %gs (the C library's thread
# pointer) to an LDT selector of its own with the same base.
gs_to_ldt:
        pushl   %ebx
        pushl   %esi
        subl    $16, %esp
        call    __x86.get_pc_thunk.bx
        addl    $_GLOBAL_OFFSET_TABLE_, %ebx
        movl    $1, %eax
        lock xaddl %eax, slots_used@GOTOFF(%ebx)
        movl    $8191, %esi
        subl    %eax, %esi              # LDT entries from the top down
        movl    %esi, 0(%esp)           # entry_number
        movl    %gs:0, %eax             # the thread control block points to itself
        movl    %eax, 4(%esp)           # base_addr
        movl    $0xfffff, 8(%esp)       # limit: 4 GiB in pages
        movl    $0x51, 12(%esp)         # seg_32bit | limit_in_pages | useable
        movl    $123, %eax              # __NR_modify_ldt
        movl    $0x11, %ebx             # write an entry
        movl    %esp, %ecx
        movl    $16, %edx
        int     $0x80
        testl   %eax, %eax
        jne     1f
        leal    7(,%esi,8), %eax        # LDT selector, ring 3
        movw    %ax, %gs
1:      addl    $16, %esp
        popl    %esi
        popl    %ebx
        ret

start_process:
        call    take_tls_slots
        call    gs_to_ldt
        ret

# thread_start(pack): a new thread's first function: its own %gs selector,
# then the start routine and argument from pack (freed here).
thread_start:
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $16, %esp               # keeps the stack 16-byte aligned at calls
        call    gs_to_ldt
        movl    32(%esp), %eax
        movl    0(%eax), %esi
        movl    4(%eax), %edi
        call    __x86.get_pc_thunk.bx
        addl    $_GLOBAL_OFFSET_TABLE_, %ebx
        movl    %eax, (%esp)
        call    free@PLT
        movl    %edi, (%esp)
        call    *%esi
        addl    $16, %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        ret

        .globl  pthread_create
        .type   pthread_create, @function
pthread_create:
        pushl   %ebp
        movl    %esp, %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $28, %esp               # keeps the stack 16-byte aligned at calls
        call    __x86.get_pc_thunk.bx
        addl    $_GLOBAL_OFFSET_TABLE_, %ebx
        movl    real_create@GOTOFF(%ebx), %edi
        testl   %edi, %edi
        jnz     1f
        leal    create_name@GOTOFF(%ebx), %eax
        movl    %eax, 4(%esp)
        movl    $-1, (%esp)             # RTLD_NEXT
        call    dlsym@PLT
        movl    %eax, real_create@GOTOFF(%ebx)
        movl    %eax, %edi
1:      movl    $8, (%esp)
        call    malloc@PLT
        testl   %eax, %eax
        jz      3f
        movl    %eax, %esi
        movl    16(%ebp), %ecx
        movl    %ecx, 0(%esi)           # start routine
        movl    20(%ebp), %ecx
        movl    %ecx, 4(%esi)           # argument
        # The C library gives the new thread the descriptor slot of the
        # calling thread's %gs: for the time of the call, that is slot 6
        # again, holding this thread's pointer (one caller at a time).
4:      movl    $1, %eax
        xchgl   %eax, create_lock@GOTOFF(%ebx)
        testl   %eax, %eax
        jz      5f
        pause
        jmp     4b
5:      movl    %gs:0, %eax
        movl    %eax, desc6+4@GOTOFF(%ebx)
        movw    %gs, %ax
        movw    %ax, 24(%esp)
        pushl   %ebx
        leal    desc6@GOTOFF(%ebx), %ecx
        movl    %ecx, %ebx
        movl    $243, %eax              # __NR_set_thread_area
        int     $0x80
        popl    %ebx
        movl    $0x33, %eax             # slot 6, ring 3
        movw    %ax, %gs
        movl    8(%ebp), %ecx
        movl    %ecx, 0(%esp)
        movl    12(%ebp), %ecx
        movl    %ecx, 4(%esp)
        leal    thread_start@GOTOFF(%ebx), %ecx
        movl    %ecx, 8(%esp)
        movl    %esi, 12(%esp)
        call    *%edi
        movw    24(%esp), %gs
        movl    $0, create_lock@GOTOFF(%ebx)
        testl   %eax, %eax
        jz      2f
        movl    %eax, 16(%esp)
        movl    %esi, (%esp)
        call    free@PLT
        movl    16(%esp), %eax
        jmp     2f
3:      movl    $12, %eax               # ENOMEM
2:      addl    $28, %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        ret
        .size   pthread_create, .-pthread_create

        .section .rodata
create_name:
        .string "pthread_create"

        .data
        .align  4
real_create:
        .long   0
slots_used:
        .long   0
create_lock:
        .long   0
desc6:
        .long   6, 0, 0xfffff, 0x51     # slot 6, base, 4 GiB in pages, 32-bit usable

        .section .init_array, "aw"
        .align  4
        .long   start_process
        .section .note.GNU-stack, "", @progbits
