; The frame benchmark's sound program: music as a game plays it. Every 8 ticks
; of timer B (0.12 s) a step of a 16-step pattern keys all four FM channels
; anew, each with a voice of its own algorithm (0, 4, 5 and 7, one with the
; LFO's vibrato), sets the three SSG tones (A follows a decaying envelope that
; each step starts again, C carries the noise, whose period the pattern
; changes) and retriggers ADPCM-A samples on two channels. The 68000's command
; of every frame comes through the NMI; the main loop polls a RAM flag for it
; and answers, as a driver waits for its work.
;
; Z80 memory: code from 0; variables at 0xF800 with the stack below them.

        include "frame_pcm.inc"         ; adpcm_blocks: the sample's length

TIMER_B:        equ 204                 ; (256 - 204) x 288 us: a tick of 14.976 ms
TICKS_PER_STEP: equ 8
STEPS:          equ 16                  ; a power of two: the step wraps with an AND

vars:           equ 0xF800
ticks_left:     equ vars + 0
step:           equ vars + 1
command:        equ vars + 2
command_flag:   equ vars + 3
counter:        equ vars + 4

        org 0
        di
        jp start

; ----------------------------------------------------------------- timer B
        ds 0x38 - $
irq:    push af
        push bc
        push de
        push hl
        ld de, 0x272A                   ; clear flag B; timer B runs on, flag B on
        call write_a
        ld hl, ticks_left
        dec (hl)
        call z, next_step
        pop hl
        pop de
        pop bc
        pop af
        ei
        reti

; ----------------------------------------------------------------- a command
        ds 0x66 - $
nmi:    push af
        in a, (0)
        ld (command), a
        ld a, 1
        ld (command_flag), a
        pop af
        retn

; ----------------------------------------------------------------- start
start:  ld sp, vars
        im 1
        xor a
        ld (step), a
        ld (command_flag), a
        inc a
        ld (ticks_left), a              ; the first tick plays step 0
        ld hl, init_a
        call write_list_a
        ld hl, init_b
        call write_list_b
        ld d, 0x20                      ; both ADPCM-A channels end with the sample
        ld e, (adpcm_blocks - 1) & 0xFF
        call write_b
        ld d, 0x28
        ld e, (adpcm_blocks - 1) >> 8
        call write_b
        ld d, 0x21
        ld e, (adpcm_blocks - 1) & 0xFF
        call write_b
        ld d, 0x29
        ld e, (adpcm_blocks - 1) >> 8
        call write_b
        ld de, 0x2600 + TIMER_B
        call write_a
        ld de, 0x272A
        call write_a
        ei

main:   ld a, (command_flag)
        or a
        jr z, main
        xor a
        ld (command_flag), a
        ld a, (command)
        ld hl, counter
        inc (hl)
        out (0x0C), a                   ; the reply: taken
        jr main

; ----------------------------------------------------------------- a step
next_step:
        ld (hl), TICKS_PER_STEP
        ld a, (step)
        ld c, a                         ; c: this step
        inc a
        and STEPS - 1
        ld (step), a

        ; FM: each channel keyed off, its next note, keyed on.
        ld hl, fm_notes
        ld a, c
        add a, a
        add a, a
        add a, a                        ; 8 bytes a step: 4 notes of (high, low)
        ld e, a
        ld d, 0
        add hl, de
        ld b, 0x01                      ; port A channel 1
        call fm_note_a
        ld b, 0x02
        call fm_note_a
        ld b, 0x01                      ; port B channel 1
        call fm_note_b
        ld b, 0x02
        call fm_note_b

        ; SSG: tone A the bass under its envelope, B an arpeggio, C the noise.
        ld hl, ssg_steps
        ld a, c
        add a, a
        add a, a
        add a, a                        ; 8 bytes a step
        ld e, a
        ld d, 0
        add hl, de
        ld d, 0x00                      ; tone A fine, coarse
        ld e, (hl)
        inc hl
        call write_a
        ld d, 0x01
        ld e, (hl)
        inc hl
        call write_a
        ld d, 0x02                      ; tone B fine, coarse
        ld e, (hl)
        inc hl
        call write_a
        ld d, 0x03
        ld e, (hl)
        inc hl
        call write_a
        ld d, 0x04                      ; tone C fine, coarse
        ld e, (hl)
        inc hl
        call write_a
        ld d, 0x05
        ld e, (hl)
        inc hl
        call write_a
        ld d, 0x06                      ; noise period
        ld e, (hl)
        inc hl
        call write_a
        ld d, 0x0A                      ; tone C's level
        ld e, (hl)
        call write_a
        ld de, 0x0D00                   ; the envelope's decay, from the top again
        call write_a

        ; ADPCM-A: channel 0 every other step, channel 1 on every fourth,
        ; each from its start.
        ld a, c
        and 1
        ret nz
        ld e, 0x01
        ld a, c
        and 3
        jr nz, adpcm_key
        ld e, 0x03
adpcm_key:
        ld d, 0x00
        jp write_b

; The note at hl (high byte, low byte) for FM channel b of port A; hl moves on.
fm_note_a:
        ld d, 0x28                      ; key off
        ld e, b
        call write_a
        ld a, 0xA4
        add a, b
        ld d, a
        ld e, (hl)
        inc hl
        call write_a
        ld a, 0xA0
        add a, b
        ld d, a
        ld e, (hl)
        inc hl
        call write_a
        ld a, 0xF0                      ; all four operators on
        or b
        ld e, a
        ld d, 0x28
        jp write_a

; The same for FM channel b of port B (its key bit is 4).
fm_note_b:
        ld d, 0x28
        ld a, b
        or 4
        ld e, a
        call write_a
        ld a, 0xA4
        add a, b
        ld d, a
        ld e, (hl)
        inc hl
        call write_b
        ld a, 0xA0
        add a, b
        ld d, a
        ld e, (hl)
        inc hl
        call write_b
        ld a, 0xF4
        or b
        ld e, a
        ld d, 0x28
        jp write_a

; ----------------------------------------------------------------- the chip
        include "chip.asm"

; ----------------------------------------------------------------- set-up
init_a:
        ; SSG: three tones, noise on C; A follows the envelope, B and C fixed.
        db 0x07, 0x18, 0x08, 0x10, 0x09, 0x09, 0x0A, 0x09
        db 0x0B, 0x0D, 0x0C, 0x03       ; envelope period 781: a decay of 0.1 s
        db 0x22, 0x0B                   ; the LFO at 5.56 Hz
        ; Port A channel 1, algorithm 0 with feedback 5: a bright lead.
        ;     slot 0 (op 1)  slot 1 (op 3)  slot 2 (op 2)  slot 3 (op 4)
        db 0x31, 0x01,     0x35, 0x02,     0x39, 0x01,     0x3D, 0x01  ; DT, MUL
        db 0x41, 0x22,     0x45, 0x2A,     0x49, 0x24,     0x4D, 0x0C  ; total level
        db 0x51, 0x1F,     0x55, 0x1F,     0x59, 0x1F,     0x5D, 0x1F  ; KS, attack
        db 0x61, 0x08,     0x65, 0x08,     0x69, 0x08,     0x6D, 0x06  ; decay
        db 0x71, 0x02,     0x75, 0x02,     0x79, 0x02,     0x7D, 0x02  ; sustain rate
        db 0x81, 0x27,     0x85, 0x27,     0x89, 0x27,     0x8D, 0x27  ; SL, release
        db 0xB1, 0x28                   ; feedback 5, algorithm 0
        db 0xB5, 0xC0                   ; both sides
        ; Port A channel 2, algorithm 4: two pairs, a soft electric piano.
        db 0x32, 0x01,     0x36, 0x04,     0x3A, 0x01,     0x3E, 0x01
        db 0x42, 0x28,     0x46, 0x30,     0x4A, 0x10,     0x4E, 0x12
        db 0x52, 0x1F,     0x56, 0x1F,     0x5A, 0x1C,     0x5E, 0x1C
        db 0x62, 0x0A,     0x66, 0x0C,     0x6A, 0x05,     0x6E, 0x05
        db 0x72, 0x03,     0x76, 0x03,     0x7A, 0x01,     0x7E, 0x01
        db 0x82, 0x37,     0x86, 0x37,     0x8A, 0x17,     0x8E, 0x17
        db 0xB2, 0x04                   ; algorithm 4
        db 0xB6, 0x80                   ; left
        db 0xFF

init_b:
        ; Port B channel 1, algorithm 5: one modulator under three carriers,
        ; a pad with vibrato.
        db 0x31, 0x02,     0x35, 0x01,     0x39, 0x02,     0x3D, 0x03
        db 0x41, 0x2C,     0x45, 0x10,     0x49, 0x14,     0x4D, 0x18
        db 0x51, 0x14,     0x55, 0x14,     0x59, 0x14,     0x5D, 0x14
        db 0x61, 0x02,     0x65, 0x02,     0x69, 0x02,     0x6D, 0x02
        db 0x71, 0x00,     0x75, 0x00,     0x79, 0x00,     0x7D, 0x00
        db 0x81, 0x1A,     0x85, 0x1A,     0x89, 0x1A,     0x8D, 0x1A
        db 0xB1, 0x15                   ; feedback 2, algorithm 5
        db 0xB5, 0xC3                   ; both sides, vibrato depth 3
        ; Port B channel 2, algorithm 7: four carriers, an organ.
        db 0x32, 0x01,     0x36, 0x02,     0x3A, 0x04,     0x3E, 0x08
        db 0x42, 0x12,     0x46, 0x18,     0x4A, 0x20,     0x4E, 0x28
        db 0x52, 0x1F,     0x56, 0x1F,     0x5A, 0x1F,     0x5E, 0x1F
        db 0x62, 0x00,     0x66, 0x00,     0x6A, 0x00,     0x6E, 0x00
        db 0x72, 0x00,     0x76, 0x00,     0x7A, 0x00,     0x7E, 0x00
        db 0x82, 0x0A,     0x86, 0x0A,     0x8A, 0x0A,     0x8E, 0x0A
        db 0xB2, 0x07                   ; algorithm 7
        db 0xB6, 0x40                   ; right
        ; ADPCM-A: full total level; channel 0 centred, 2 dB down, channel 1
        ; left, 4.4 dB down; both play the sample at block 0.
        db 0x01, 0x3F
        db 0x08, 0xDC, 0x09, 0x99
        db 0x10, 0x00, 0x18, 0x00, 0x11, 0x00, 0x19, 0x00
        db 0xFF

; ----------------------------------------------------------------- the music
; Per step, (block << 3 | F-number high, F-number low) for port A channels 1
; and 2, then port B channels 1 and 2.
fm_notes:
        db 0x22, 0x69,  0x1A, 0x8E,  0x1C, 0xD1,  0x12, 0x69   ; step 0
        db 0x22, 0x69,  0x1A, 0xDE,  0x1C, 0xD1,  0x12, 0x69
        db 0x22, 0xB5,  0x1B, 0x38,  0x1C, 0xD1,  0x12, 0x69
        db 0x23, 0x0A,  0x1A, 0x8E,  0x1C, 0xD1,  0x12, 0x69
        db 0x22, 0xDE,  0x1A, 0xDE,  0x1D, 0x19,  0x12, 0xB5   ; step 4
        db 0x22, 0xB5,  0x1B, 0x38,  0x1D, 0x19,  0x12, 0xB5
        db 0x22, 0x69,  0x1A, 0x8E,  0x1D, 0x19,  0x12, 0xB5
        db 0x22, 0x8E,  0x1A, 0xDE,  0x1D, 0x19,  0x12, 0xB5
        db 0x23, 0x38,  0x1B, 0x38,  0x1D, 0x66,  0x13, 0x0A   ; step 8
        db 0x23, 0x0A,  0x1A, 0x8E,  0x1D, 0x66,  0x13, 0x0A
        db 0x22, 0xDE,  0x1A, 0xDE,  0x1D, 0x66,  0x13, 0x0A
        db 0x22, 0xB5,  0x1B, 0x38,  0x1D, 0x66,  0x13, 0x0A
        db 0x22, 0x8E,  0x1A, 0x8E,  0x1C, 0xD1,  0x12, 0xDE   ; step 12
        db 0x22, 0x69,  0x1A, 0xDE,  0x1C, 0xD1,  0x12, 0xDE
        db 0x22, 0x8E,  0x1B, 0x38,  0x1C, 0xD1,  0x12, 0xDE
        db 0x22, 0xB5,  0x1A, 0x8E,  0x1C, 0xD1,  0x12, 0xDE

; Per step: tone A (fine, coarse), tone B, tone C, the noise period, tone C's level.
ssg_steps:
        db 0x70, 0x04,  0x1C, 0x01,  0x40, 0x00,  0x02, 0x09   ; step 0
        db 0x70, 0x04,  0xE1, 0x00,  0x40, 0x00,  0x1C, 0x06
        db 0x70, 0x04,  0xBD, 0x00,  0x40, 0x00,  0x06, 0x08
        db 0x70, 0x04,  0xE1, 0x00,  0x40, 0x00,  0x1C, 0x06
        db 0xFC, 0x04,  0x3F, 0x01,  0x40, 0x00,  0x02, 0x09   ; step 4
        db 0xFC, 0x04,  0xFD, 0x00,  0x40, 0x00,  0x1C, 0x06
        db 0xFC, 0x04,  0xD5, 0x00,  0x40, 0x00,  0x06, 0x08
        db 0xFC, 0x04,  0xFD, 0x00,  0x40, 0x00,  0x1C, 0x06
        db 0xED, 0x05,  0x7C, 0x01,  0x40, 0x00,  0x02, 0x09   ; step 8
        db 0xED, 0x05,  0x2E, 0x01,  0x40, 0x00,  0x1C, 0x06
        db 0xED, 0x05,  0xFD, 0x00,  0x40, 0x00,  0x06, 0x08
        db 0xED, 0x05,  0x2E, 0x01,  0x40, 0x00,  0x1C, 0x06
        db 0x47, 0x05,  0x52, 0x01,  0x40, 0x00,  0x02, 0x09   ; step 12
        db 0x47, 0x05,  0x0D, 0x01,  0x40, 0x00,  0x06, 0x08
        db 0x47, 0x05,  0xE1, 0x00,  0x40, 0x00,  0x1C, 0x06
        db 0x47, 0x05,  0x1C, 0x01,  0x40, 0x00,  0x02, 0x09
