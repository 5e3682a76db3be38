/* Bare SH-3 image: vectors and code in ROM at 0, data and stack in main RAM. */
OUTPUT_ARCH(sh)
ENTRY(_start)
SECTIONS
{
  . = 0;
  .text : {
    KEEP(*(.vectors))
    *(.text.start)
    *(.text .text.*)
    /* .rom_patch: constants that a host patches in the image, kept in ROM
       though volatile (which makes the compiler call their section
       writable). */
    *(.rodata .rodata.* .rom_patch)
    . = ALIGN(4);
    __data_load = .;
  }
  . = 0x0C001000;
  .data : AT(__data_load) {
    __data_start = .;
    *(.data .data.*)
    . = ALIGN(4);
    __data_end = .;
  }
  .bss (NOLOAD) : {
    __bss_start = .;
    *(.bss .bss.* COMMON)
    . = ALIGN(4);
    __bss_end = .;
  }
  /DISCARD/ : { *(.comment) *(.note*) *(.eh_frame*) }
}
