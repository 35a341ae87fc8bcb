// The program's interrupt entries. They can interrupt DOS or the BIOS, so they assume nothing
// about the segment registers or the stack they find.
    .code16
    .text

// Vector 8, the timer. Interrupts stay disabled throughout, so the entry is never re-entered
// and one set of saved stack registers is enough.
    .globl tickInterrupt
tickInterrupt:
    pushal
    pushw %ds
    pushw %es
    pushw %fs
    pushw %gs
    movw %cs, %ax
    movw %ax, %ds
    movw %ax, %es
    movw %ss, interrupted_ss
    movl %esp, interrupted_esp
    movw %ax, %ss
    // All of ESP: C++ code addresses the stack through it.
    movl $interrupt_stack_top, %esp
    cld
    calll serviceTickInterrupt
    movw interrupted_ss, %ss
    movl interrupted_esp, %esp
    popw %gs
    popw %fs
    popw %es
    popw %ds
    popal
    iret

// Vector 0x23, which DOS calls when its console services meet Ctrl-C or Ctrl-Break. Returning
// with IRET makes DOS carry on with the interrupted call instead of ending the program.
    .globl breakInterrupt
breakInterrupt:
    movb $1, %cs:breakRequested
    iret

    .section .stack, "aw", @nobits
    .balign 4
interrupted_esp:
    .skip 4
interrupted_ss:
    .skip 2
    .balign 16
interrupt_stack:
    .skip 3072
interrupt_stack_top:

    .section .note.GNU-stack, "", @progbits
