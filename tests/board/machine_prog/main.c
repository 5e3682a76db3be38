/* The board test program: vblank interrupt counted, a command list built in
 * RAM and started on the blitter every frame, a phrase started on the sound
 * chip, a word written to the EEPROM through the RTC's serial lines, and a
 * NAND block erased and a page programmed; the input word it reads from the
 * ports is shown as a row of squares, one per set bit, along the bottom of
 * the screen.  Everything the host checks lives in the mailbox. */
#include "board_prog.h"

enum {
    MB_IRQS = 0,        /* written by the interrupt handler */
    MB_FRAMES = 1,      /* frame routine runs */
    MB_SPRITES = 2,     /* sprites per frame (0: one) */
    MB_MODE = 3,        /* bit 0: one more sprite across the VRAM corner */
    MB_EEPROM = 4,      /* 1 once the EEPROM words are written */
    MB_NAND = 5,        /* 1 once the NAND block is erased and programmed */
    MB_SOUND = 6,       /* 1 once the phrase is started */
    MB_WORK = 7,        /* CPU work per frame (loop rounds) */
    MB_SUM = 8,         /* result of the CPU work */
    MB_READY = 9,       /* set up done */
    MB_INPUT = 10,      /* the input word read in the last frame */
};

/* Defaults for a run with no host to fill the mailbox (the program played
 * as a game): a host may patch the words after the tag in the image. */
__attribute__((section(".rom_patch"))) const volatile uint32_t prog_defaults[3] = {0x50524744 /* "PRGD" */, 0 /* sprites */, 0 /* work */};

#define YMZ_SEL (*(volatile uint8_t *)0x10400000)
#define YMZ_DATA (*(volatile uint8_t *)0x10400001)
#define RTC_PINS (*(volatile uint8_t *)0x10C00001)
/* Port data registers: C (coins, starts, service, test), D (player 1),
 * F (test switch in bit 1), L (player 2); all active low. */
#define PORT_C (*(volatile uint8_t *)0x04000124)
#define PORT_D (*(volatile uint8_t *)0x04000126)
#define PORT_F (*(volatile uint8_t *)0x0400012A)
#define PORT_L (*(volatile uint8_t *)0x04000134)

#define SPRITE_Y 3000

/* RTC pins: bit 0 data in, bit 1 clock, bit 2 chip enable. */
static void rtc_bits(uint32_t value, int n) {
    for (int i = n - 1; i >= 0; i--) {
        uint8_t d = (value >> i) & 1;
        RTC_PINS = 4 | d;
        RTC_PINS = 4 | 2 | d;
        RTC_PINS = 4 | d;
    }
}

static void eeprom_write(uint32_t word, uint32_t value) {
    RTC_PINS = 0;
    RTC_PINS = 4;
    rtc_bits(2, 4);            /* 0010: EEPROM write */
    rtc_bits(word << 1, 12);   /* word number in address bits 1-8 */
    rtc_bits(value, 16);
    RTC_PINS = 0;
}

static void nand_row(uint32_t row) {
    NAND_ADDR = row & 0xFF;
    NAND_ADDR = (row >> 8) & 0xFF;
}

static void nand_work(void) {
    uint32_t row = 5 * 64 + 3;  /* block 5, page 3 */
    NAND_CMD = 0x60;            /* erase block 5 */
    nand_row(row);
    NAND_CMD = 0xD0;
    NAND_CMD = 0x80;            /* program page 3 of block 5 */
    NAND_ADDR = 0;
    NAND_ADDR = 0;
    nand_row(row);
    for (uint32_t i = 0; i < 16; i++)
        NAND_DATA = (uint8_t)(0xA0 + i);
    NAND_CMD = 0x10;
    NAND_CMD = 0x60;            /* erase block 9 */
    nand_row(9 * 64);
    NAND_CMD = 0xD0;
}

static void ymz_reg(uint8_t reg, uint8_t value) {
    YMZ_SEL = reg;
    YMZ_DATA = value;
}

static void sound_work(void) {
    ymz_reg(0x01, 0xFF);  /* master volume */
    ymz_reg(0x40, 0x01);  /* slot 0: phrase 1 */
    ymz_reg(0x41, 0x40);  /* volume */
    ymz_reg(0x42, 0x08);  /* pan */
    ymz_reg(0x43, 0x02);  /* start */
}

static volatile uint16_t *put_draw_size(volatile uint16_t *p, int x, int y, int size) {
    p[0] = 0x1000;
    p[1] = 0;
    p[2] = 0;
    p[3] = SPRITE_Y;
    p[4] = (uint16_t)x;
    p[5] = (uint16_t)y;
    p[6] = (uint16_t)(size - 1);
    p[7] = (uint16_t)(size - 1);
    p[8] = 0x80;
    p[9] = 0x8080;
    return p + 10;
}

static volatile uint16_t *put_draw(volatile uint16_t *p, int x, int y) {
    return put_draw_size(p, x, y, 16);
}

static uint32_t read_inputs(void) {
    static const uint8_t c_bits[6] = {20, 21, 16, 17, 18, 19};
    uint32_t c = (uint8_t)~PORT_C, word = (uint8_t)~PORT_D;
    word |= (uint32_t)(uint8_t)~PORT_L << 8;
    for (int i = 0; i < 6; i++)
        if (c & (1u << i))
            word |= 1u << c_bits[i];
    if (!(PORT_F & 2))
        word |= 1u << 22;
    return word;
}

static void build_list(uint32_t frame) {
    volatile uint16_t *p = LIST;
    /* A 16 x 16 sprite uploaded to (0, SPRITE_Y). */
    p[0] = 0x2000;
    p[1] = p[2] = p[3] = 0;
    p[4] = 0;
    p[5] = SPRITE_Y;
    p[6] = 15;
    p[7] = 15;
    p += 8;
    for (uint32_t y = 0; y < 16; y++)
        for (uint32_t x = 0; x < 16; x++)
            *p++ = (uint16_t)(0x8000 | ((x * 2) << 10) | ((y * 2) << 5) | ((frame + x + y) & 31));
    uint32_t n = mb_read(MB_SPRITES);
    if (n == 0)
        n = 1;
    for (uint32_t i = 0; i < n; i++) {
        int x = ORIGIN + (int)((frame * 3 + i * 37) % 300);
        int y = ORIGIN + (int)((frame + i * 23) % 220);
        p = put_draw(p, x, y);
    }
    uint32_t in = mb_read(MB_INPUT);
    for (int i = 0; i < 23; i++)
        if (in & (1u << i))
            p = put_draw_size(p, ORIGIN + 6 + 13 * i, ORIGIN + 226, 10);
    if (mb_read(MB_MODE) & 1) {
        p[0] = 0xC000;  /* clip to the whole VRAM */
        p[1] = 0;
        p += 2;
        p = put_draw(p, 8184 - (int)(frame & 7), 4088 - (int)(frame & 3));
    }
    p[0] = 0;  /* end */
}

static void cpu_work(uint32_t rounds) {
    uint32_t s = mb_read(MB_SUM);
    for (uint32_t i = 0; i < rounds; i++)
        s = s * 1103515245u + 12345u + (s >> 7);
    MBOX[MB_SUM] = s;
}

static void frame(void) {
    uint32_t f = mb_read(MB_FRAMES) + 1;
    MBOX[MB_FRAMES] = f;
    if (!mb_read(MB_EEPROM)) {
        eeprom_write(3, 0xBEEF);
        eeprom_write(200, 0x1234);
        MBOX[MB_EEPROM] = 1;
    }
    if (!mb_read(MB_NAND)) {
        nand_work();
        MBOX[MB_NAND] = 1;
    }
    if (!mb_read(MB_SOUND)) {
        sound_work();
        MBOX[MB_SOUND] = 1;
    }
    MBOX[MB_INPUT] = read_inputs();
    cpu_work(mb_read(MB_WORK));
    build_list(f);
    board_prog_blit();
}

int prog_main(void) {
    /* OR, not a test against zero: see mb_read.  The unpatched defaults are
     * 0 and leave what the host set. */
    MBOX[MB_SPRITES] = mb_read(MB_SPRITES) | prog_defaults[1];
    MBOX[MB_WORK] = mb_read(MB_WORK) | prog_defaults[2];
    board_prog_run(frame, &MBOX[MB_READY]);
    return 0;
}
