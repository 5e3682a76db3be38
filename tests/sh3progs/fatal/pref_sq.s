! PREF into the store-queue area, which this CPU does not have.
        .include "frame.inc"
        fatal_start
        pref    @r1
        fatal_end 0xE0000000
