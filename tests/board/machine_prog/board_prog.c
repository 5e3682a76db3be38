/* The start-up and the blitter kick shared by the board's test programs. */
#include "board_prog.h"

void board_prog_run(void (*frame)(void), volatile uint32_t *ready) {
    volatile uint16_t *dst = (volatile uint16_t *)0x0C04A2A8;
    for (const uint16_t *s = idle_snippet; s < idle_snippet_end; s++)
        *dst++ = *s;
    set_vbr(0x1000);
    IPRC = 0x0A00;
    if (ready)
        *ready = 1;
    set_sr(0x40000000); /* bank 0, all levels unmasked */
    enter_idle(IDLE_FLAG, frame);
}

void board_prog_blit(void) {
    BLIT(0x08) = 0x0C100000;
    BLIT(0x14) = ORIGIN;
    BLIT(0x18) = ORIGIN;
    BLIT(0x40) = ORIGIN;
    BLIT(0x44) = ORIGIN;
    BLIT(0x04) = 1;
}
