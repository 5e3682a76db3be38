/* CRC-32 (reflected, polynomial 0xEDB88320): a table-driven and a bitwise
 * version over buffers from the shared generator, for several lengths. */
#include "sh3prog.h"

static uint32_t table[256];
static uint8_t buffer[4096];

/* Must run before crc_table. Entry i is byte i pushed through eight shift steps: 128 reaches 1
   after seven shifts, and the eighth makes table[128] 0xEDB88320. */
static void make_table(void) {
    for (uint32_t i = 0; i < 256; i++) {
        uint32_t c = i;
        for (int k = 0; k < 8; k++)
            c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
        table[i] = c;
    }
}

/* Consumes a byte per lookup; with n = 0 the initial and final inversions cancel and the result is
   0. */
__attribute__((noinline)) static uint32_t crc_table(const uint8_t *p, uint32_t n) {
    uint32_t c = 0xFFFFFFFFu;
    while (n--)
        c = table[(c ^ *p++) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

__attribute__((noinline)) static uint32_t crc_bitwise(const uint8_t *p, uint32_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (uint32_t i = 0; i < n; i++) {
        c ^= p[i];
        /* 0u - (c & 1) is all ones when the low bit is set and 0 otherwise, so the polynomial is
           applied without a branch. */
        for (int k = 0; k < 8; k++)
            c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
    }
    return ~c;
}

uint32_t prog_main(void) {
    result_reset();
    make_table();
    uint32_t seed = 12345;
    for (uint32_t i = 0; i < sizeof buffer; i++)
        buffer[i] = (uint8_t)(lcg_next(&seed) >> 24);
    static const uint8_t check[9] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    result_put(crc_table(check, 9)); /* 0xCBF43926 */
    static const uint32_t lengths[6] = {0, 1, 7, 64, 1000, 4096};
    /* Both versions must give the same word for each length, so the results come in equal pairs. */
    for (int i = 0; i < 6; i++) {
        result_put(crc_table(buffer, lengths[i]));
        result_put(crc_bitwise(buffer, lengths[i]));
    }
    result_put(table[1]);
    result_put(table[255]);
    return result_checksum();
}
