; The frame benchmark's sound program: the Z80 benchmark's driver, playing its
; music on the sound chip's timer A.
            include "driver_core.asm"

timer_start:
            ld a,0x24               ; timer A: 0x3C0, about 130 interrupts a second
            ld e,0xF0
            call ym_write_e
            ld a,0x25
            ld e,0x00
            call ym_write_e
            ld a,0x27               ; load and enable timer A
            ld e,0x15
            jp ym_write_e
