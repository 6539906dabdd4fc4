// The LSPC register window at 0x3C0000: VRAM pointer, modulo, raster counter,
// animation and interrupt control, timer reload and interrupt acknowledge.
#include "video/lspc.h"

#include "common/helpers.h"
#include "common/machine_values.h"

namespace {

// The raster counter: 0x1F0-0x1FF for the first 16 lines, then 0xF8-0x1EF.
inline int32_t counter_for_line(int32_t line) {
    return line < 16 ? line + 0x1F0 : line + 0xE8;
}

void reload_timer_target() {
    lspc.timer_target_line = static_cast<int32_t>(static_cast<uint32_t>(lspc.current_line) +
                                                  (lspc.timer_reload + 59u) / 384u);
}

}  // namespace

uint16_t lspc_read(uint32_t word_address, uint16_t keep_mask) {
    if (keep_mask & 0xFF00) return 0xFF;
    switch (word_address & 3) {
        case 2:
            return lspc.vram_modulo;
        case 3:
            lspc.counter_read = 1;
            if (render_mode == 2) {
                // Interrupts run once per frame here, so the raster position comes from
                // the frame loop's own line number.
                lspc.current_line = frame_loop_line == LINES_PER_FRAME ? 0 : frame_loop_line;
                lspc.line_counter = counter_for_line(lspc.current_line);
            }
            return static_cast<uint16_t>((lspc.line_counter << 7) | (lspc.anim_counter & 7));
        default:
            return vram[lspc.vram_address];
    }
}

void lspc_write(uint32_t word_address, uint16_t data, uint16_t keep_mask) {
    switch (word_address & 7) {
        case 0:
            lspc.vram_address = io_merge(lspc.vram_address, data, keep_mask);
            break;
        case 1:
            vram[lspc.vram_address] = io_merge(vram[lspc.vram_address], data, keep_mask);
            // Bit 15 selects the VRAM half; the advance wraps within it.
            lspc.vram_address = static_cast<uint16_t>(
                (lspc.vram_address & 0x8000) | ((lspc.vram_address + lspc.vram_modulo) & 0x7FFF));
            break;
        case 2:
            lspc.vram_modulo = io_merge(lspc.vram_modulo, data, keep_mask);
            break;
        case 3:
            // Both bytes are taken from the bus whatever the access width.
            lspc.anim_speed = static_cast<uint8_t>(data >> 8);
            lspc.irq_control = static_cast<uint8_t>(data);
            break;
        case 4:
            if (render_mode == 2) break;
            lspc.timer_reload = (lspc.timer_reload & 0x0000FFFFu) | (uint32_t{data} << 16);
            if (lspc.irq_control & 0x20) reload_timer_target();
            break;
        case 5:
            if (render_mode == 2) break;
            lspc.timer_reload = (lspc.timer_reload & 0xFFFF0000u) | data;
            if (lspc.irq_control & 0x20) reload_timer_target();
            break;
        case 6:
            if (keep_mask & 0x00FF) break;
            if (data & 4) lspc.vblank_pending = 0;
            if (data & 2) lspc.timer_pending = 0;
            interrupt_update();
            break;
        default:
            break;
    }
}
