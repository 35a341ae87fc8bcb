// PROBE.COM: prints the mode timer channel 0 runs in (read back from the timer, bits 5..0 of
// its mode command) and the vector-8 handler, as "mode 36 vector F000:FEA5". Run before and
// after a program, it shows whether the program left the timer interrupt as it found it.
    .code16
    .text
    .globl _start
_start:
    cli
    movb $0xE2, %al  // read back channel 0's status
    outb %al, $0x43
    inb $0x40, %al
    sti
    andb $0x3F, %al
    movb %al, %bl
    movw $mode_text, %dx
    call print_text
    call print_byte
    movw $vector_text, %dx
    call print_text
    xorw %ax, %ax
    movw %ax, %es
    movw %es:0x22, %bx
    call print_word
    movb $':', %dl
    call print_char
    movw %es:0x20, %bx
    call print_word
    movw $line_end, %dx
    call print_text
    movw $0x4C00, %ax
    int $0x21

// Text at DS:DX up to a '$'.
print_text:
    movb $0x09, %ah
    int $0x21
    ret

print_word:
    pushw %bx
    movb %bh, %bl
    call print_byte
    popw %bx
    // fall through for the low byte
print_byte:
    movb %bl, %al
    shrb $4, %al
    call print_digit
    movb %bl, %al
    andb $0x0F, %al
print_digit:
    addb $'0', %al
    cmpb $'9', %al
    jbe 1f
    addb $('A' - '9' - 1), %al
1:  movb %al, %dl
print_char:
    movb $0x02, %ah
    int $0x21
    ret

mode_text:
    .ascii "mode $"
vector_text:
    .ascii " vector $"
line_end:
    .ascii "\r\n$"

    .section .note.GNU-stack, "", @progbits
