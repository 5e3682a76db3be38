! Division helpers for gcc's -mdiv=call-div1 on a big-endian target that has no
! libgcc.  Restoring division with DIV1 over a 64-bit dividend whose high half
! starts at 0.  A zero divisor gives 0.
! ___udivsi3: r0 = r4 / r5; may clobber r1, r4, T, PR.
! ___sdivsi3: r0 = r4 / r5 (truncating); may clobber r1, r2, r3, T, PR and
! keeps r4 and r5.
! Both spellings of the names are defined: sh4-linux-gnu-gcc calls them
! without the extra leading underscore.
        .text
        .align 2
        .global ___udivsi3
        .global __udivsi3
___udivsi3:
__udivsi3:
        tst     r5,r5
        bt      1f
        mov     #0,r0
        div0u
        .rept 32
        rotcl   r4
        div1    r5,r0
        .endr
        rotcl   r4
        rts
        mov     r4,r0
1:      rts
        mov     #0,r0

        .global ___sdivsi3
        .global __sdivsi3
___sdivsi3:
__sdivsi3:
        tst     r5,r5
        bt      5f
        mov     r4,r1
        mov     r5,r3
        mov     #0,r2
        cmp/pz  r1
        bt      2f
        neg     r1,r1
        add     #1,r2
2:      cmp/pz  r3
        bt      3f
        neg     r3,r3
        add     #1,r2
3:      mov     #0,r0
        div0u
        .rept 32
        rotcl   r1
        div1    r3,r0
        .endr
        rotcl   r1
        mov     r1,r0
        shlr    r2
        bf      4f
        neg     r0,r0
4:      rts
        nop
5:      rts
        mov     #0,r0
        .section .note.GNU-stack,"",@progbits
