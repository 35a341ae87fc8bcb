/* A flat .COM: one segment, loaded by DOS at offset 0x100 after the program segment prefix. */
OUTPUT_FORMAT("elf32-i386")
OUTPUT_ARCH(i386)
ENTRY(_start)

SECTIONS
{
    . = 0x100;
    .text : {
        KEEP(*(.startup))
        *(.text .text.*)
    }
    .rodata : {
        *(.rodata .rodata.*)
    }
    .init_array : {
        __init_array_start = .;
        KEEP(*(SORT_BY_INIT_PRIORITY(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .data : {
        *(.data .data.*)
    }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        __bss_end = .;
    }
    .stack (NOLOAD) : {
        *(.stack)
        . = ALIGN(16);
        __main_stack = .;
        . += 4096;
        __main_stack_top = .;
    }
    __program_end = .;
    __program_paragraphs = (__program_end + 15) / 16;

    /* A tune file named on the command line is read into the rest of the segment, which the
       program claims from DOS only then. */
    __tune_file_space = __program_paragraphs * 16;
    __tune_file_capacity = 0x10000 - __tune_file_space;
    __segment_paragraphs = 0x1000;
    /* The command tail in the program segment prefix: a count byte, then the characters. */
    __psp_command_tail = 0x80;

    /DISCARD/ : {
        *(.comment) *(.note .note.*) *(.eh_frame .eh_frame_hdr) *(.ctors .dtors)
        *(.fini_array .fini_array.*)
    }
}

ASSERT(__program_end <= 0xFFF0, "the program does not fit its one 64 KB segment")
