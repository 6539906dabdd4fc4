; The Z80 benchmark's sound driver: the benchmark raises the timer interrupt
; itself, so the chip's timers are left alone.
            include "driver_core.asm"

timer_start: ret
