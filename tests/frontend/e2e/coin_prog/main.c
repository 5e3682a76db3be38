/* The end-to-end test's game: coins are counted and kept in NAND block 100
 * (so they survive power-off through the NVRAM file), start begins play.
 * The picture shows one green square per coin in the top row, a red square
 * while playing, and a blue square that steps along the bottom row every 8
 * frames of play.  A dim grey square in the bottom-right corner shows in
 * every frame: a game without coins is not a black window, which a session
 * could not tell from one that never drew.  Counters live in the mailbox at
 * 0x0C010000 (no .data or .bss), so they are part of every machine state. */
#include "../../../board/machine_prog/board_prog.h"

enum {
    MB_IRQS = 0,    /* written by the interrupt handler */
    MB_FRAMES = 1,  /* frame routine runs */
    MB_COINS = 2,   /* coins inserted, all power cycles together */
    MB_PLAYING = 3, /* 1 after start with a coin */
    MB_PREV = 4,    /* port 0x90 at the previous frame */
    MB_PLAYED = 5,  /* frames played */
    MB_BOOTED = 6,  /* coins read back from NAND */
};

/* Port 0x90, active low: bit 2 coin 1, bit 4 start 1. */
#define PORT_SYSTEM (*(volatile uint8_t *)0x04000124)

#define TILE_Y 3000
#define ROW (100 * 64) /* block 100, page 0 */

static void nand_address(uint32_t row) {
    NAND_ADDR = 0;
    NAND_ADDR = 0;
    NAND_ADDR = row & 0xFF;
    NAND_ADDR = (row >> 8) & 0xFF;
}

static uint32_t nand_load_coins(void) {
    uint8_t b[5];
    NAND_CMD = 0x00;
    nand_address(ROW);
    NAND_CMD = 0x30;
    for (int i = 0; i < 5; i++)
        b[i] = NAND_DATA;
    if (b[0] != 'C' || b[1] != 'O' || b[2] != 'I' || b[3] != 'N')
        return 0;
    return b[4];
}

static void nand_store_coins(uint32_t coins) {
    NAND_CMD = 0x60; /* erase the block */
    NAND_ADDR = ROW & 0xFF;
    NAND_ADDR = (ROW >> 8) & 0xFF;
    NAND_CMD = 0xD0;
    NAND_CMD = 0x80;
    nand_address(ROW);
    NAND_DATA = 'C';
    NAND_DATA = 'O';
    NAND_DATA = 'I';
    NAND_DATA = 'N';
    NAND_DATA = (uint8_t)coins;
    NAND_CMD = 0x10;
}

/* Uploads a 16 x 16 tile of one ARGB1555 colour at (x, TILE_Y). */
static volatile uint16_t *put_tile(volatile uint16_t *p, int x, uint16_t colour) {
    p[0] = 0x2000;
    p[1] = p[2] = p[3] = 0;
    p[4] = (uint16_t)x;
    p[5] = TILE_Y;
    p[6] = 15;
    p[7] = 15;
    p += 8;
    for (int i = 0; i < 256; i++)
        *p++ = colour;
    return p;
}

static volatile uint16_t *put_draw(volatile uint16_t *p, int src_x, int x, int y) {
    p[0] = 0x1000;
    p[1] = 0;
    p[2] = (uint16_t)src_x;
    p[3] = TILE_Y;
    p[4] = (uint16_t)(ORIGIN + x);
    p[5] = (uint16_t)(ORIGIN + y);
    p[6] = 15;
    p[7] = 15;
    p[8] = 0x80;
    p[9] = 0x8080;
    return p + 10;
}

enum { BLACK = 0, GREEN = 16, RED = 32, BLUE = 48, GREY = 64 };

static void build_list(void) {
    volatile uint16_t *p = LIST;
    p = put_tile(p, BLACK, 0x8000);
    p = put_tile(p, GREEN, 0x8000 | (31 << 5));
    p = put_tile(p, RED, 0x8000 | (31 << 10));
    p = put_tile(p, BLUE, 0x8000 | 31);
    /* Level 12 of 31: brighter than black's threshold (40 of 255), darker
     * than a menu's text (over 120). */
    p = put_tile(p, GREY, 0x8000 | 12 << 10 | 12 << 5 | 12);
    p = put_draw(p, GREY, 296, 216);
    uint32_t coins = mb_read(MB_COINS);
    for (uint32_t i = 0; i < 12; i++)
        p = put_draw(p, i < coins ? GREEN : BLACK, 16 + (int)i * 24, 16);
    p = put_draw(p, mb_read(MB_PLAYING) ? RED : BLACK, 16, 64);
    uint32_t step = (mb_read(MB_PLAYED) / 8) % 12;
    for (uint32_t i = 0; i < 12; i++)
        p = put_draw(p, i == step && mb_read(MB_PLAYING) ? BLUE : BLACK, 16 + (int)i * 24, 200);
    p[0] = 0;
}

static void frame(void) {
    MBOX[MB_FRAMES] = mb_read(MB_FRAMES) + 1;
    if (!mb_read(MB_BOOTED)) {
        MBOX[MB_COINS] = nand_load_coins();
        MBOX[MB_BOOTED] = 1;
        MBOX[MB_PREV] = 0xFF;
    }
    uint32_t now = PORT_SYSTEM;
    uint32_t pressed = mb_read(MB_PREV) & ~now; /* high to low: pressed */
    MBOX[MB_PREV] = now;
    if (pressed & 4) {
        uint32_t coins = mb_read(MB_COINS) + 1;
        MBOX[MB_COINS] = coins;
        nand_store_coins(coins);
    }
    if ((pressed & 16) && mb_read(MB_COINS))
        MBOX[MB_PLAYING] = 1;
    if (mb_read(MB_PLAYING))
        MBOX[MB_PLAYED] = mb_read(MB_PLAYED) + 1;
    build_list();
    board_prog_blit();
}

int prog_main(void) {
    for (int i = 0; i < 8; i++)
        MBOX[i] = 0;
    board_prog_run(frame, 0);
    return 0;
}
