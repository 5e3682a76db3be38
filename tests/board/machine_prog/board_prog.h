/* What the board's test programs share: the mailbox, the device registers
 * they drive, the routines of start.s and the start-up into the idle loop.
 * Everything a program keeps lives in the mailbox at 0x0C010000 (no .data
 * or .bss: the idle flag of the game sits at 0x0C0024D8, inside where they
 * would go). */
#ifndef BOARD_PROG_H
#define BOARD_PROG_H
#include <stdint.h>

#define MBOX ((volatile uint32_t *)0x0C010000)
#define IDLE_FLAG ((volatile uint32_t *)0x0C0024D8)
#define LIST ((volatile uint16_t *)0x0C100000)
#define BLIT(off) (*(volatile uint32_t *)(0x18000000 + (off)))
#define IPRC (*(volatile uint16_t *)0x04000016)
#define NAND_DATA (*(volatile uint8_t *)0x10000000)
#define NAND_CMD (*(volatile uint8_t *)0x10000001)
#define NAND_ADDR (*(volatile uint8_t *)0x10000002)
/* Where the command list draws. */
#define ORIGIN 64

void set_sr(uint32_t sr);
void set_vbr(uint32_t vbr);
void enter_idle(volatile uint32_t *flag, void (*frame)(void));
extern const uint16_t idle_snippet[], idle_snippet_end[];
/* Mailbox reads go through this: GCC 12 for SH drops a volatile load whose
 * value is only tested against zero, keeping a stale T bit instead. */
uint32_t mb_read(uint32_t index);

/* Copies the idle loop to the game's idle address, takes the vblank
 * interrupt (IRQ2) at level 10, sets *ready when given and then runs
 * frame() from the idle loop once per vblank, for ever. */
void board_prog_run(void (*frame)(void), volatile uint32_t *ready);
/* Starts the command list at LIST on the blitter, clipped and drawn at
 * ORIGIN. */
void board_prog_blit(void);

#endif
