! The smallest program.  Reset starts at 0xA0000000 (ROM offset 0) and loads
! r15 from the longword at 4, so the first instruction jumps over it.
        .section .vectors,"ax"
        .global _start
_start:
        bra     1f
        nop
        .long   0x0C7FFFF0      ! initial stack pointer
1:      mov     #42,r0
        mov     #3,r1
        add     r0,r1
        sleep
        bra     1b
        nop
