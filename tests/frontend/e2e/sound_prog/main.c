/* The sound test's game: from frame 150 on (after the frames in which the
 * frontend counts no underrun) slot 0 of the sound chip plays phrase 1 in
 * an endless loop, so the output sounds without a break for as long as the
 * game runs.  The picture is a row of green squares, for a window to show. */
#include "../../../board/machine_prog/board_prog.h"

enum {
    MB_IRQS = 0,   /* written by the interrupt handler */
    MB_FRAMES = 1, /* frame routine runs */
};

#define YMZ_SEL (*(volatile uint8_t *)0x10400000)
#define YMZ_DATA (*(volatile uint8_t *)0x10400001)
#define TILE_Y 3000
#define START_FRAME 150

static void ymz_reg(uint8_t reg, uint8_t value) {
    YMZ_SEL = reg;
    YMZ_DATA = value;
}

static void build_list(void) {
    volatile uint16_t *p = LIST;
    /* A 16 x 16 green tile uploaded to VRAM... */
    p[0] = 0x2000;
    p[1] = p[2] = p[3] = 0;
    p[4] = 0;
    p[5] = TILE_Y;
    p[6] = p[7] = 15;
    p += 8;
    for (int i = 0; i < 256; i++)
        *p++ = 0x8000 | (31 << 5);
    /* ...and drawn along the middle of the screen. */
    for (int i = 0; i < 12; i++) {
        p[0] = 0x1000;
        p[1] = p[2] = 0;
        p[3] = TILE_Y;
        p[4] = (uint16_t)(ORIGIN + 16 + i * 24);
        p[5] = (uint16_t)(ORIGIN + 112);
        p[6] = p[7] = 15;
        p[8] = 0x80;
        p[9] = 0x8080;
        p += 10;
    }
    p[0] = 0;
}

static void frame(void) {
    uint32_t n = mb_read(MB_FRAMES) + 1;
    MBOX[MB_FRAMES] = n;
    if (n == START_FRAME) {
        ymz_reg(0x01, 0xFF); /* master volume */
        ymz_reg(0x40, 0x01); /* slot 0: phrase 1 */
        ymz_reg(0x41, 0x40); /* volume */
        ymz_reg(0x42, 0x08); /* pan: both outputs */
        ymz_reg(0x43, 0x03); /* start, loop for ever */
    }
    build_list();
    board_prog_blit();
}

int prog_main(void) {
    for (int i = 0; i < 4; i++)
        MBOX[i] = 0;
    board_prog_run(frame, 0);
    return 0;
}
