; The sound chip's ports, shared by the demo's and the frame benchmark's sound
; programs (each includes this file where its own code ends).
; Register d of port A (or B) = e. The chip takes nothing while its busy flag
; (status bit 7) is up.
write_a:
        call wait_ready
        ld a, d
        out (4), a
        call wait_ready
        ld a, e
        out (5), a
        ret

write_b:
        call wait_ready
        ld a, d
        out (6), a
        call wait_ready
        ld a, e
        out (7), a
        ret

wait_ready:
        in a, (4)
        rlca
        jr c, wait_ready
        ret

; Register and value pairs up to a register 0xFF.
write_list_a:
        ld a, (hl)
        cp 0xFF
        ret z
        ld d, a
        inc hl
        ld e, (hl)
        inc hl
        call write_a
        jr write_list_a

write_list_b:
        ld a, (hl)
        cp 0xFF
        ret z
        ld d, a
        inc hl
        ld e, (hl)
        inc hl
        call write_b
        jr write_list_b
