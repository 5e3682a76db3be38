/* The heavy-frame program: every frame the load of a busy shooter.  A list
 * uploads a sheet of sixteen 16 x 16 sprites with transparent corners (new
 * colours every frame), draws full-screen layers over the 320 x 240 window
 * (the first an opaque copy, the others blended with transparent holes) and
 * then the sprites, by default all blended with s_mode 0 and d_mode 4.
 * With the mixed blend the sprites walk through every draw routine (all 64
 * mode pairs, both flips, transparency, tints, copies, widths that are not
 * multiples of 8, edge clipping, source row wrap and overlap) and the window
 * scrolls across both VRAM edges, so the screen copy wraps.  A phrase loops
 * on the sound chip from the first frame.
 *
 * The layer images are built once at start: a 64 x 60 tile uploaded per
 * image and drawn 5 x 4 times with tints. */
#include "../machine_prog/board_prog.h"

/* GCC 12 for SH turns counted loops into decrement-and-test loops whose
 * first zero test it can drop, branching on the T bit of the loop before. */
#pragma GCC optimize("no-branch-count-reg")

enum {
    MB_IRQS = 0,    /* written by the interrupt handler */
    MB_FRAMES = 1,  /* frame routine runs */
    MB_SPRITES = 2, /* sprites per frame */
    MB_LAYERS = 3,  /* full-screen layers per frame */
    MB_BLEND = 4,   /* 0: every sprite s_mode 0 / d_mode 4; 1: mixed */
};

/* Patchable by a host: the words after the tag (sprites, layers, blend). */
__attribute__((section(".rom_patch"))) const volatile uint32_t prog_defaults[4] = {0x50524744 /* "PRGD" */, 2000, 4,
                                                                                0};

#define YMZ_SEL (*(volatile uint8_t *)0x10400000)
#define YMZ_DATA (*(volatile uint8_t *)0x10400001)

#define SHEET_Y 3000
#define LAYER_X 512
#define LAYER_Y 512
#define LAYER_STEP 400
#define TILE_Y 800
#define MAX_SPRITES 4000
#define MAX_LAYERS 8

static void ymz_reg(uint8_t reg, uint8_t value) {
    YMZ_SEL = reg;
    YMZ_DATA = value;
}

/* GCC 12 for SH can skip the zero test of a loop count and branch on a
 * stale T bit (here, that of the loop before): a count read by a call just
 * before its loop and passed through an empty asm is tested afresh. */
static uint32_t fresh(uint32_t v) {
    __asm__ volatile("" : "+r"(v));
    return v;
}

static volatile uint16_t *put_upload(volatile uint16_t *p, int x, int y, int w, int h) {
    p[0] = 0x2000;
    p[1] = p[2] = p[3] = 0;
    p[4] = (uint16_t)x;
    p[5] = (uint16_t)y;
    p[6] = (uint16_t)(w - 1);
    p[7] = (uint16_t)(h - 1);
    return p + 8;
}

/* w0 is the command word (flips, blend, transparency, modes); alphas 0-31,
 * tints 0-63. */
static volatile uint16_t *put_draw(volatile uint16_t *p, uint32_t w0, uint32_t s_alpha, uint32_t d_alpha, int sx,
                                   int sy, int dx, int dy, int w, int h, uint32_t tr, uint32_t tg, uint32_t tb) {
    p[0] = (uint16_t)(0x1000 | w0);
    p[1] = (uint16_t)((s_alpha << 11) | (d_alpha << 3));
    p[2] = (uint16_t)sx;
    p[3] = (uint16_t)sy;
    p[4] = (uint16_t)dx;
    p[5] = (uint16_t)dy;
    p[6] = (uint16_t)(w - 1);
    p[7] = (uint16_t)(h - 1);
    p[8] = (uint16_t)(tr << 2);
    p[9] = (uint16_t)((tg << 10) | (tb << 2));
    return p + 10;
}

static volatile uint16_t *put_clip(volatile uint16_t *p, int visible) {
    p[0] = 0xC000;
    p[1] = (uint16_t)visible;
    return p + 2;
}

static void start_list(uint32_t origin_x, uint32_t origin_y, uint32_t clip_x, uint32_t clip_y) {
    BLIT(0x08) = 0x0C100000;
    BLIT(0x14) = origin_x;
    BLIT(0x18) = origin_y;
    BLIT(0x40) = clip_x;
    BLIT(0x44) = clip_y;
    BLIT(0x04) = 1;
}

/* Four 320 x 240 images side by side from LAYER_X: image 0 opaque, the
 * others with a transparent hole in every fourth 16 x 16 block. */
static void build_layers(void) {
    volatile uint16_t *p = put_clip(LIST, 0); /* the images lie outside any window */
    for (uint32_t k = 0; k < 4; k++) {
        int tx = LAYER_X + (int)(k * LAYER_STEP);
        p = put_upload(p, tx, TILE_Y, 64, 60);
        for (uint32_t y = 0; y < 60; y++)
            for (uint32_t x = 0; x < 64; x++) {
                uint32_t hole = k != 0 && ((((x >> 4) ^ (y >> 4)) + k) & 3) == 0;
                uint32_t r = ((x >> 1) + k * 5) & 31, g = ((y >> 1) + x) & 31, b = ((x ^ y) + k * 9) & 31;
                *p++ = (uint16_t)((hole ? 0 : 0x8000) | (r << 10) | (g << 5) | b);
            }
        for (uint32_t ty = 0; ty < 4; ty++)
            for (uint32_t tx_i = 0; tx_i < 5; tx_i++) {
                uint32_t n = ty * 5 + tx_i;
                p = put_draw(p, 0, 0, 0, tx, TILE_Y, tx + (int)(tx_i * 64), LAYER_Y + (int)(ty * 60), 64, 60,
                             (16 + n * 3) & 63, (40 + n * 5) & 63, (20 + n * 7 + k) & 63);
            }
    }
    p[0] = 0;
    start_list(0, 0, 0, 0);
}

static volatile uint16_t *put_sheet(volatile uint16_t *p, uint32_t f) {
    p = put_upload(p, 0, SHEET_Y, 256, 16);
    for (uint32_t y = 0; y < 16; y++)
        for (uint32_t x = 0; x < 256; x++) {
            uint32_t lx = x & 15, k = x >> 4;
            uint32_t d = lx > y ? lx - y : y - lx;
            uint32_t s = lx + y;
            uint32_t clear = s < 4 || s > 26 || d > 11;
            uint32_t r = (k * 2 + f) & 31, g = (lx * 2 + y) & 31, b = (y * 2 + f + k) & 31;
            *p++ = (uint16_t)((clear ? 0 : 0x8000) | (r << 10) | (g << 5) | b);
        }
    return p;
}

/* Sixteen draws whose source and destination overlap by a few pixels (to
 * the right, the left, down and up), through the copies and blends of both
 * directions, in a part of the window that does not cross a VRAM edge. */
static volatile uint16_t *put_overlaps(volatile uint16_t *p, int wx, int wy) {
    int ax = 8192 - wx >= 160 ? wx + 5 : 5, ay = 4096 - wy >= 120 ? wy + 5 : 5;
    static const int8_t move_x[4] = {3, -2, 0, 1}, move_y[4] = {0, 0, 2, -1};
    p = put_clip(p, 0);
    for (uint32_t k = 0; k < 16; k++) {
        int x = ax + (int)(k & 3) * 36, y = ay + (int)(k >> 2) * 14;
        uint32_t w0 = ((k & 1) << 11) | (((k >> 1) & 1) << 8) | ((k >> 3) << 10);
        uint32_t t = ((k >> 2) & 1) ? 40 : 32;
        if (k & 8)
            w0 |= 0x200 | (((k * 13) & 7) << 4) | ((k * 5) & 7);
        p = put_draw(p, w0, 9 + k, 20 - k, x, y, x + move_x[k & 3], y + move_y[(k >> 2) & 3], 29, 7, t, 32, 64 - t);
    }
    return put_clip(p, 0x8000);
}

static void frame_list(uint32_t f) {
    uint32_t mixed = mb_read(MB_BLEND) == 1;
    /* The window: fixed at ORIGIN, or scrolling through both VRAM edges (the
     * origin registers get values past 8191 and 4095 too). */
    uint32_t ox = ORIGIN, oy = ORIGIN;
    if (mixed) {
        ox = 7800 + ((f * 13) & 511);
        oy = 3800 + ((f * 7) & 511);
    }
    int wx = (int)(ox & 8191), wy = (int)(oy & 4095);

    volatile uint16_t *p = put_sheet(LIST, f);
    /* The counts are read where they are used, after a call: see fresh. */
    uint32_t layers = fresh(mb_read(MB_LAYERS));
    if (layers > MAX_LAYERS)
        layers = MAX_LAYERS;
    for (uint32_t l = 0; l < layers; l++) {
        uint32_t k = l & 3;
        int sx = LAYER_X + (int)(k * LAYER_STEP);
        if (l == 0) {
            p = put_draw(p, 0, 0, 0, sx, LAYER_Y, wx, wy, 320, 240, 32, 32, 32);
            if (mixed) {
                /* The parts of the window past the right and bottom edges of
                 * VRAM, drawn where they wrap to. */
                p = put_clip(p, 0);
                p = put_draw(p, 0, 0, 0, sx, LAYER_Y, wx - 8192, wy, 320, 240, 32, 32, 32);
                p = put_draw(p, 0, 0, 0, sx, LAYER_Y, wx, wy - 4096, 320, 240, 32, 32, 32);
                p = put_draw(p, 0, 0, 0, sx, LAYER_Y, wx - 8192, wy - 4096, 320, 240, 32, 32, 32);
                p = put_clip(p, 0x8000);
            }
        } else if (!mixed) {
            uint32_t a = (10 + 5 * l) & 31;
            p = put_draw(p, 0x300 | 0x04, a, a, sx, LAYER_Y, wx, wy, 320, 240, 32, 32, 32);
        } else {
            uint32_t pair = (f * 5 + l * 19) & 63;
            uint32_t w0 = 0x300 | ((f & 1) << 11) | (((f >> 1) & 1) << 10) | ((pair & 7) << 4) | (pair >> 3);
            uint32_t t = ((f + l) & 1) ? 24 + l : 32;
            p = put_draw(p, w0, (f + l * 3) & 31, (f * 3 + l) & 31, sx, LAYER_Y, wx, wy, 320, 240, t, 32, 64 - t);
        }
    }

    /* Positions scattered over the window (and, mixed, past its clip) by a
     * random walk, scaled without a division. */
    uint32_t span_x = mixed ? 420 : 304 - 63, span_y = mixed ? 320 : 224 - 31;
    uint32_t seed = 12345;
    uint32_t n = fresh(mb_read(MB_SPRITES));
    if (n > MAX_SPRITES)
        n = MAX_SPRITES;
    for (uint32_t i = 0; i < n; i++) {
        seed = seed * 1103515245u + 12345u;
        uint32_t rx = ((seed >> 16) * span_x) >> 16;
        seed = seed * 1103515245u + 12345u;
        uint32_t ry = ((seed >> 16) * span_y) >> 16;
        /* Each sprite drifts a pixel a frame, right and down or left and up. */
        rx = (i & 1) ? rx + (f & 63) : rx + 63 - (f & 63);
        ry = (i & 2) ? ry + (f & 31) : ry + 31 - (f & 31);
        int dx = wx + (int)rx, dy = wy + (int)ry;
        if (mixed) {
            dx -= 50;
            dy -= 40;
        }
        int sx = (int)(((i + f) & 15) * 16), sy = SHEET_Y;
        if (!mixed) {
            uint32_t a = 8 + (i & 15);
            p = put_draw(p, 0x300 | 0x04, a, a, sx, sy, dx, dy, 16, 16, 32, 32, 32);
            continue;
        }
        /* Bits of i >> 6 pick flip x, flip y, transparency, tint and (from
         * sprite 1024) a copy instead of a blend; i & 63 the mode pair. */
        uint32_t pair = i & 63, t = i >> 6;
        uint32_t w0 = ((t & 1) << 11) | (((t >> 1) & 1) << 10) | (((t >> 2) & 1) << 8) | ((pair & 7) << 4) | (pair >> 3);
        if (!((t >> 4) & 1))
            w0 |= 0x200;
        uint32_t sa = (i * 7 + f) & 31, da = (i * 13 + f * 3) & 31;
        if (pair == 32 && (t & 2)) /* s0 / d4 at full alphas: the source as it is */
            sa = da = 31;
        uint32_t tr = 32, tg = 32, tb = 32;
        if ((t >> 3) & 1) {
            tr = (i * 5 + f) & 63;
            tg = (i * 3 + 32) & 63;
            tb = (i * 11 + f * 2) & 63;
            if ((i & 127) == 72)
                tr = tg = tb = 31;
        }
        /* Sizes and the odd cases from a hash of i (no division per sprite). */
        uint32_t hash = (i + 1) * 2654435761u;
        int w = 1 + (int)((hash >> 24) & 15), h = 1 + (int)((hash >> 16) & 15);
        if (((hash >> 8) & 31) == 5) { /* wider, from a layer image */
            w = 37 + (int)(i & 63);
            h = 3 + (int)(i & 15);
            sx = LAYER_X + LAYER_STEP + (int)(f & 31);
            sy = LAYER_Y + (int)(i & 127);
        }
        if (((hash >> 4) & 63) == 9) /* source rows wrap past row 4095 */
            sy = 4090;
        if (((hash >> 13) & 63) == 17) { /* source inside the window: reads what this list drew */
            sx = wx + 40 + (int)(i & 63);
            sy = wy + 30;
            dx = sx + 3 - (int)((i >> 6) & 7);
            dy = sy + 1 - (int)((i >> 3) & 3);
        }
        p = put_draw(p, w0, sa, da, sx & 8191, sy & 4095, dx, dy, w, h, tr, tg, tb);
    }
    if (mixed)
        p = put_overlaps(p, wx, wy);
    p[0] = 0;
    start_list(ox, oy, (uint32_t)wx, (uint32_t)wy);
}

static void sound(uint32_t f) {
    if (f == 1) {
        ymz_reg(0x01, 0xFF); /* master volume */
        ymz_reg(0x40, 0x01); /* slot 0: phrase 1, looped */
        ymz_reg(0x41, 0x40);
        ymz_reg(0x42, 0x08);
        ymz_reg(0x43, 0x03);
    } else if (f == 30 || f == 150) {
        ymz_reg(0x44, 0x01); /* slot 1: phrase 1 once, quieter, to one side */
        ymz_reg(0x45, 0x20);
        ymz_reg(0x46, 0x02);
        ymz_reg(0x47, 0x02);
    } else if ((f & 15) == 0) {
        ymz_reg(0x41, (uint8_t)(0x20 + (f & 0x30))); /* slot 0 volume steps */
    }
}

static void frame(void) {
    uint32_t f = mb_read(MB_FRAMES) + 1;
    MBOX[MB_FRAMES] = f;
    sound(f);
    frame_list(f);
}

int prog_main(void) {
    /* OR, not a test against zero: see mb_read. */
    MBOX[MB_SPRITES] = mb_read(MB_SPRITES) | prog_defaults[1];
    MBOX[MB_LAYERS] = mb_read(MB_LAYERS) | prog_defaults[2];
    MBOX[MB_BLEND] = mb_read(MB_BLEND) | prog_defaults[3];
    build_layers();
    frame_list(0);
    board_prog_run(frame, 0);
    return 0;
}
