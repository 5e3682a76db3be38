// The DMA controller: auto-request transfers run at once inside the register
// write that starts them, and the end is reported by the channel's timer.
#include "cpu/sh3/sh3_device.h"

namespace {

// Indexed by CHCR bits 4-3. A 16-byte unit is moved as two 64-bit accesses, since the bus handlers
// used here go no wider.
const uint32_t dma_unit_sizes[4] = {1, 2, 4, 16};

constexpr uint32_t CHCR_DE = 0x0001;
constexpr uint32_t CHCR_TE = 0x0002;
constexpr uint32_t CHCR_IE = 0x0004;
constexpr uint32_t DMAOR_DME = 0x0001;
constexpr uint32_t DMAOR_NMIF = 0x0002;
constexpr uint32_t DMAOR_AE = 0x0004;
constexpr uint32_t DMAOR_NO_EXTERNAL = 0x8000;

// DMATCR counts 24 bits; 0 stands for 2^24 units.
inline uint32_t unit_count(uint32_t dmatcr) {
    uint32_t c = dmatcr & 0x00FFFFFF;
    return c ? c : 0x1000000;
}

}  // namespace

void sh3_device::dmaor_w(uint32_t data, uint32_t mask) {
    uint32_t old = dmac_dmaor;
    // Bits outside the mask keep their old value, so a partial write leaves the other byte lane
    // alone.
    uint32_t v = ((data & mask) | (old & ~mask)) & 0xFFFF;
    // Software can clear AE and NMIF but never set them.
    if ((v & DMAOR_AE) && !(old & DMAOR_AE))
        v &= ~DMAOR_AE;
    if ((v & DMAOR_NMIF) && !(old & DMAOR_NMIF))
        v &= ~DMAOR_NMIF;
    dmac_dmaor = v;
    // DME gates all four channels, so one write here may start or cancel several of them.
    for (int ch = 0; ch < 4; ch++)
        dma_check_channel(ch);
}

void sh3_device::dma_check_channel(int channel) {
    // The transfer works on copies: the registers keep what the CPU wrote.
    uint32_t sar = dmac_sar[channel];
    uint32_t dar = dmac_dar[channel];
    uint32_t count = dmac_dmatcr[channel];
    uint32_t chcr = dmac_chcr[channel];
    if ((dmac_dmaor & DMAOR_DME) && (chcr & CHCR_DE)) {
        uint32_t rs = (chcr >> 8) & 15;
        if (rs < 2 || rs > 6)
            return;
        // A pending NMIF or AE blocks new starts but does not cancel a channel that is already
        // active; that takes DME or DE cleared.
        if (dmac_dmaor & (DMAOR_NMIF | DMAOR_AE))
            return;
        // Without this test, each further DMAOR write would repeat a transfer whose end has not
        // been reported or acknowledged.
        if (dma_timer_active[channel] || (chcr & CHCR_TE))
            return;
        if (rs >= 4)
            dma_transfer(channel, chcr, &sar, &dar, &count);
        else if (!(dmac_dmaor & DMAOR_NO_EXTERNAL))
            dma_external_setup(channel, chcr, sar, dar, count);
    } else if (dma_timer_active[channel]) {
        // For an auto-request channel the data has already moved; cancelling drops the end report,
        // so TE is not set.
        dma_timer[channel]->adjust(emu_time_never, channel, emu_time_never);
        dma_timer_active[channel] = 0;
    }
}

int sh3_device::dma_transfer(int channel, uint32_t chcr, uint32_t *source, uint32_t *destination,
                             uint32_t *count) {
    uint32_t unit = dma_unit_sizes[(chcr >> 3) & 3];
    uint32_t sm = (chcr >> 12) & 3, dm = (chcr >> 14) & 3;
    // Address mode 3 is refused before the channel is marked active, so no end is reported for it.
    if (sm == 3 || dm == 3)
        return 0;
    uint32_t n = unit_count(*count);
    dma_timer_active[channel] = 1;
    // Two ticks a unit plus one: 16 units end after 33 ticks. The count is widened first because
    // the sum is a 64-bit tick value.
    dma_timer[channel]->adjust(emu_time::from_ticks(2 * uint64_t(n) + 1, exec ? exec->clock : 0),
                               channel, emu_time_never);
    uint32_t src = (*source & SH_AM) & ~(unit - 1);
    uint32_t dst = (*destination & SH_AM) & ~(unit - 1);
    for (uint32_t i = 0; i < n; i++) {
        // Mode 2 steps down before the access: with 4-byte units and a start of 0x1000, the first
        // read is at 0x0FFC. Mode 0 leaves the address fixed.
        if (sm == 2)
            src -= unit;
        if (dm == 2)
            dst -= unit;
        uint32_t s = src & SH_AM, d = dst & SH_AM;
        switch (unit) {
        case 1: program.write8(program.user, d, uint8_t(program.read8(program.user, s))); break;
        case 2: program.write16(program.user, d, uint16_t(program.read16(program.user, s))); break;
        case 4: program.write32(program.user, d, uint32_t(program.read32(program.user, s))); break;
        default:
            // The first half is written before the second half is read, which matters when source
            // and destination overlap.
            program.write64(program.user, d, program.read64(program.user, s));
            program.write64(program.user, (d + 8) & SH_AM, program.read64(program.user, (s + 8) & SH_AM));
            break;
        }
        if (sm == 1)
            src += unit;
        if (dm == 1)
            dst += unit;
    }
    *source = (*source & ~SH_AM) | (src & SH_AM);
    *destination = (*destination & ~SH_AM) | (dst & SH_AM);
    *count = 0;
    return 1;
}

// No data moves and no timer is armed here: the request is recorded, the channel is marked active
// and the I/O side is told.
int sh3_device::dma_external_setup(int channel, uint32_t chcr, uint32_t source, uint32_t destination,
                                   uint32_t count) {
    uint32_t unit = dma_unit_sizes[(chcr >> 3) & 3];
    uint32_t sm = (chcr >> 12) & 3, dm = (chcr >> 14) & 3;
    if (sm == 3 || dm == 3)
        return 0;
    uint32_t rs = (chcr >> 8) & 15;
    dma_source[channel] = source & SH_AM;
    dma_destination[channel] = destination & SH_AM;
    dma_count[channel] = unit_count(count);
    dma_size[channel] = unit;
    dma_src_mode[channel] = sm;
    dma_dst_mode[channel] = dm;
    dma_mode[channel] = rs;
    dma_timer_active[channel] = 1;
    // Request source in the upper half, channel in the lower: source 2 on channel 1 gives
    // 0x00020001.
    io.write32(io.user, 16, (rs << 16) | uint32_t(channel));
    return 1;
}

void sh3_device::dma_channel_end(void *device, int32_t channel) {
    sh3_device &d = *static_cast<sh3_device *>(device);
    if (channel < 0 || channel > 3)
        return;
    // The active mark goes first, so the channel can start again once software clears TE.
    d.dma_timer_active[channel] = 0;
    d.dmac_dmatcr[channel] = 0;
    d.dmac_chcr[channel] |= CHCR_TE;
    int src = SH3_SRC_DMAC0 + channel;
    // An interrupt already requested for this channel is not requested a second time.
    if ((d.dmac_chcr[channel] & CHCR_IE) && !d.exception_requested[src])
        d.exception_request(src);
}
