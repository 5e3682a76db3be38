! Start-up, the vblank handler and the idle loop of the board test program.
! Reset enters at ROM offset 0 with r15 from the longword at 4.
        .section .vectors,"ax"
        .global _start
_start:
        bra     1f
        nop
        .long   0x0C7FFFF0              ! initial stack pointer
1:      mov.l   .Lsr_masked,r0          ! bank 0, exceptions unblocked, all masked
        ldc     r0,sr
        mov.l   .Lmain,r1
        jsr     @r1
        nop
2:      bra     2b
        nop
        .align 2
.Lsr_masked:    .long   0x400000F0
.Lmain:         .long   prog_main

! VBR is 0x1000: interrupts enter at 0x1600.  Bank 1 registers are free here.
        .org    0x1600
irq_entry:
        mov.l   .Lirq_count,r0
        mov.l   @r0,r1
        add     #1,r1
        mov.l   r1,@r0
        mov.l   .Lidle_flag,r0
        mov     #1,r1
        mov.l   r1,@r0
        rte
        nop
        .align 2
.Lirq_count:    .long   0x0C010000
.Lidle_flag:    .long   0x0C0024D8

        .text
        .global set_sr, set_vbr, enter_idle, idle_snippet, idle_snippet_end, mb_read
mb_read:
        shll2   r4
        mov.l   .Lmailbox,r0
        rts
        mov.l   @(r0,r4),r0
        .align 2
.Lmailbox:      .long   0x0C010000
set_sr:
        ldc     r4,sr
        rts
        nop
set_vbr:
        ldc     r4,vbr
        rts
        nop

! enter_idle(flag address, frame routine): runs the copied idle loop for ever.
enter_idle:
        mov     r4,r8
        mov     r5,r9
        mov.l   .Lidle_entry,r0
        jmp     @r0
        nop
        .align 2
.Lidle_entry:   .long   0x0C04A2A8

! The polling loop, copied to 0x0C04A2A8 so that its load sits at the
! game's idle-loop address 0x0C04A2AA.  Position independent.
        .align 2
idle_snippet:
        nop
3:      mov.l   @r8,r0
        tst     r0,r0
        bt      3b
        mov     #0,r0
        mov.l   r0,@r8
        jsr     @r9
        nop
        bra     3b
        nop
idle_snippet_end:
        .section .note.GNU-stack,"",@progbits
