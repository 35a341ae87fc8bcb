// Run-time start-up of the .COM. DOS enters at 0x100 with CS = DS = ES = SS = the program
// segment prefix's segment: the tiny model is already in place.
    .code16
    .section .startup, "ax"
    .globl _start
_start:
    cld
    // Keep only the memory the program uses, while DOS's stack at the top of the block is
    // still ours; without that much memory there is nothing to run on.
    movw $__program_paragraphs, %bx
    movb $0x4A, %ah
    int $0x21
    jc no_memory
    // C++ code addresses the stack through all of ESP, so its high half must be 0.
    movl $__main_stack_top, %esp
    // Zero-fill static storage.
    movw $__bss_start, %di
    movw $__bss_end, %cx
    subw %di, %cx
    xorb %al, %al
    rep stosb
    // Static constructors, in link order; SI survives the calls (callee-saved).
    movw $__init_array_start, %si
next_constructor:
    cmpw $__init_array_end, %si
    jae constructors_done
    movl (%si), %eax
    calll *%eax
    addw $4, %si
    jmp next_constructor
constructors_done:
    calll programMain
    // The main function's result is the exit status.
    movb $0x4C, %ah
    int $0x21
no_memory:
    movw $0x4C01, %ax
    int $0x21

    .section .note.GNU-stack, "", @progbits
