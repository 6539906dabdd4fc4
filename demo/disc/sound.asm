; The demo disc's sound program for the Z80. It plays a short looping tune,
; an FM melody on FM channel 1 over an SSG bass on tone A, one step every 16
; overflows of the YM2610's timer B, and takes the 68000's sound commands
; through its NMI: command 0x10 plays the chime, an ADPCM-A sample on channel
; 0 (DEMO.PCM, loaded at the start of PCM RAM).
;
; Z80 memory: code from 0; variables at 0xF800 with the stack below them; the
; command queue fills page 0xFA00; 0xFFF0-0xFFF1 belong to the 68000, which
; leaves its CD audio requests there.

        include "demo_pcm.inc"          ; adpcm_blocks: the chime's length

CMD_CHIME:      equ 0x10
TIMER_B:        equ 204                 ; (256 - 204) x 288 us: a tick of 14.976 ms
TICKS_PER_STEP: equ 16                  ; a step of 0.24 s
STEPS:          equ 16                  ; a power of two: the step wraps with an AND
BASS_VOLUME:    equ 10                  ; each bass note starts here...
BASS_FLOOR:     equ 4                   ; ...and fades to here, one level every other tick
CHIME_LEVEL:    equ 0x17                ; 0x1F XOR this: the instrument level 8 (12 dB down)

vars:           equ 0xF800
ticks_left:     equ vars + 0            ; ticks until the next step
step:           equ vars + 1            ; the next step of the tune
bass_volume:    equ vars + 2
queue_in:       equ vars + 3            ; where the NMI puts the next command
queue_out:      equ vars + 4            ; the next command the tick takes
queue:          equ 0xFA00              ; 256 commands: one byte indexes it

        org 0
        di
        jp start

; ----------------------------------------------------------------- timer B
        ds 0x38 - $
irq:    push af
        push bc
        push de
        push hl
        ld de, 0x272A                   ; clear flag B; timer B keeps running, flag B on
        call write_a
        call tune_tick
        ; Commands last: the tune's writes keep their moment whatever came in.
        call take_commands
        pop hl
        pop de
        pop bc
        pop af
        ei
        reti

; ----------------------------------------------------------------- a command
; Only queued here: the NMI may come between the two halves of a chip register
; write of the tick, so the tick alone talks to the chip. It takes the queue
; every 15 ms; 256 commands never come in that time.
        ds 0x66 - $
nmi:    push af
        push hl
        ld a, (queue_in)
        ld l, a
        inc a
        ld (queue_in), a
        ld h, queue >> 8
        in a, (0)
        ld (hl), a
        out (0x0C), a                   ; the reply: taken
        pop hl
        pop af
        retn

; ----------------------------------------------------------------- start
start:  ld sp, vars
        im 1
        xor a
        ld (step), a
        ld (queue_in), a
        ld (queue_out), a
        inc a
        ld (ticks_left), a              ; the first tick plays step 0
        ld hl, init_a
        call write_list_a
        ld hl, init_b
        call write_list_b
        ld d, 0x20                      ; the chime's last block
        ld e, (adpcm_blocks - 1) & 0xFF
        call write_b
        ld d, 0x28
        ld e, (adpcm_blocks - 1) >> 8
        call write_b
        ld de, 0x2600 + TIMER_B
        call write_a
        ld de, 0x272A                   ; timer B on, its flag raising the interrupt
        call write_a
        ei
idle:   halt
        jr idle

; ----------------------------------------------------------------- the tune
tune_tick:
        ld hl, ticks_left
        dec (hl)
        jr z, next_step
        ld a, (hl)
        and 1
        ret nz
        ld a, (bass_volume)
        cp BASS_FLOOR + 1
        ret c
        dec a
        ld (bass_volume), a
        ld e, a
        ld d, 0x08                      ; SSG tone A amplitude
        jp write_a

next_step:
        ld (hl), TICKS_PER_STEP
        ld a, (step)
        ld c, a
        inc a
        and STEPS - 1
        ld (step), a
        ld l, c
        ld h, 0
        add hl, hl
        add hl, hl
        ld de, tune
        add hl, de                      ; hl: the step's four bytes
        ld de, 0x2801                   ; key off FM channel 1
        call write_a
        ld a, (hl)
        inc hl
        or a
        jr z, no_melody                 ; a rest
        ld d, 0xA5                      ; block and F-number bits 10-8: latched...
        ld e, a
        call write_a
        ld d, 0xA1                      ; ...until the low byte sets the pitch
        ld e, (hl)
        call write_a
        ld de, 0x28F1                   ; key on its four operators
        call write_a
no_melody:
        inc hl
        ld e, (hl)
        inc hl
        ld a, (hl)
        or e
        ret z                           ; the bass goes on fading
        ld d, 0x00                      ; SSG tone A period, fine...
        call write_a
        ld d, 0x01                      ; ...and coarse
        ld e, (hl)
        call write_a
        ld a, BASS_VOLUME
        ld (bass_volume), a
        ld e, a
        ld d, 0x08
        jp write_a

; ----------------------------------------------------------------- commands
take_commands:
        ld a, (queue_out)
        ld hl, queue_in
        cp (hl)
        ret z
        ld l, a
        inc a
        ld (queue_out), a
        ld h, queue >> 8
        ld a, (hl)
        cp CMD_CHIME
        call z, play_chime
        jr take_commands

play_chime:
        ld de, 0x0001                   ; key on ADPCM-A channel 0, from its start
        jp write_b

; ----------------------------------------------------------------- the chip
        include "chip.asm"

init_a:
        ; SSG: tone A alone, no noise, silent until the first bass note.
        db 0x07, 0x3E, 0x08, 0x00, 0x09, 0x00, 0x0A, 0x00
        ; FM channel 1, algorithm 4: operator 1 (feedback 2) colours operator 2,
        ; operator 4 sounds plain; operator 3, its modulator, stays silent. All
        ; at MUL 1 and no detune, so that every partial is a harmonic of the note.
        ;     slot 0 (op 1)  slot 1 (op 3)  slot 2 (op 2)  slot 3 (op 4)
        db 0x31, 0x01,     0x35, 0x01,     0x39, 0x01,     0x3D, 0x01  ; DT, MUL
        db 0x41, 0x23,     0x45, 0x7F,     0x49, 0x10,     0x4D, 0x10  ; total level
        db 0x51, 0x1F,     0x55, 0x1F,     0x59, 0x1F,     0x5D, 0x1F  ; KS, attack
        db 0x61, 0x0A,     0x65, 0x00,     0x69, 0x05,     0x6D, 0x05  ; decay
        db 0x71, 0x00,     0x75, 0x00,     0x79, 0x02,     0x7D, 0x02  ; sustain rate
        db 0x81, 0x27,     0x85, 0x0F,     0x89, 0x24,     0x8D, 0x24  ; SL, release
        db 0x91, 0x00,     0x95, 0x00,     0x99, 0x00,     0x9D, 0x00  ; SSG-EG off
        db 0xB1, 0x14                   ; feedback 2, algorithm 4
        db 0xB5, 0xC0                   ; both sides
        db 0xFF

init_b:
        db 0x01, 0x3F                   ; ADPCM-A total level: full
        db 0x08, 0xC0 | CHIME_LEVEL     ; channel 0: both sides
        db 0x10, 0x00, 0x18, 0x00       ; the chime starts at block 0
        db 0xFF

; Each step: block << 3 | F-number bits 10-8, F-number bits 7-0 (0, 0: a rest),
; then the SSG tone period, low byte first (0: the bass note goes on).
; FM pitch = F x 2^(block - 1) x (8 MHz / 144) / 2^20; SSG = 2 MHz / (16 x period).
tune:
        db 0x24, 0x0E, 0x70, 0x04       ; A4  (1038, 4: 439.96 Hz)  A2 (1136: 110.04 Hz)
        db 0x24, 0xD3, 0x70, 0x04       ; C5  (1235, 4)             A2
        db 0x26, 0x13, 0x70, 0x04       ; E5  (1555, 4)             A2
        db 0x2C, 0xD3, 0x70, 0x04       ; C6  (1235, 5)             A2
        db 0x27, 0x3A, 0xBC, 0x03       ; G5  (1850, 4)             C3 (956)
        db 0x26, 0x13, 0xBC, 0x03       ; E5                        C3
        db 0x24, 0xD3, 0xBC, 0x03       ; C5                        C3
        db 0x26, 0x13, 0xBC, 0x03       ; E5                        C3
        db 0x25, 0x6A, 0xFC, 0x04       ; D5  (1386, 4)             G2 (1276)
        db 0x24, 0x8D, 0xFC, 0x04       ; B4  (1165, 4)             G2
        db 0x1F, 0x3A, 0xFC, 0x04       ; G4  (1850, 3)             G2
        db 0x24, 0x8D, 0xFC, 0x04       ; B4                        G2
        db 0x26, 0x13, 0xED, 0x05       ; E5                        E2 (1517)
        db 0x25, 0x6A, 0xED, 0x05       ; D5                        E2
        db 0x24, 0x8D, 0xED, 0x05       ; B4                        E2
        db 0x1F, 0xA8, 0xED, 0x05       ; G#4 (1960, 3)             E2
