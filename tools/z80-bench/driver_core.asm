; The Z80 benchmark's sound driver loop, of the usual shape: the NMI takes
; the 68000's command and answers it, the timer interrupt steps six channels
; through their note sequences and writes the sound chip's registers, and the
; main loop polls for commands in between. The file that includes this one
; defines timer_start, called once before the interrupts are enabled.

CHANNELS:   equ 6
CH_SIZE:    equ 8           ; 0 wait, 1-2 sequence pointer, 3 volume, 4 note, 5 register

            org 0
            di
            jp start

            ds 0x38-$       ; z80asm does not pad an org
            jp timer_irq

            ds 0x66-$
            push af
            in a,(0x00)
            ld (command),a
            ld a,1
            ld (command_flag),a
            pop af
            retn

start:      ld sp,0xFFF0
            im 1
            ld ix,channels
            ld hl,sequence
            ld b,CHANNELS
            ld c,0
init:       ld (ix+0),1
            ld (ix+1),l
            ld (ix+2),h
            ld (ix+3),0x0F
            ld (ix+5),c
            inc c
            ld de,CH_SIZE
            add ix,de
            inc hl
            inc hl
            djnz init
            call timer_start
            ei

main:       ld a,(command_flag)
            or a
            jr z,main
            xor a
            ld (command_flag),a
            ld a,(command)
            cp 0x01
            jr z,reset_channels
            ld hl,counter
            inc (hl)
            out (0x0C),a
            jr main
reset_channels:
            di
            ld ix,channels
            ld b,CHANNELS
rc_loop:    ld (ix+0),1
            ld de,CH_SIZE
            add ix,de
            djnz rc_loop
            ei
            jr main

timer_irq:  push af
            push bc
            push de
            push hl
            push ix
            ld a,0x27               ; acknowledge the timer
            call ym_write_a
            ld ix,channels
            ld b,CHANNELS
channel:    dec (ix+0)
            jr nz,next_channel
            ld l,(ix+1)
            ld h,(ix+2)
            ld a,(hl)
            inc hl
            cp 0xFF
            jr nz,have_note
            ld hl,sequence
            ld a,(hl)
            inc hl
have_note:  ld (ix+1),l
            ld (ix+2),h
            ld (ix+4),a
            and 0x07
            inc a
            ld (ix+0),a
            ld a,(ix+4)
            rrca
            rrca
            rrca
            and 0x0F
            add a,a
            ld e,a
            ld d,0
            ld hl,freq_table
            add hl,de
            ld a,(ix+5)
            add a,0xA4
            ld c,a
            ld a,c
            ld e,(hl)
            inc hl
            ld d,(hl)
            call ym_write_de
            bit 0,(ix+4)
            jr z,no_fade
            ld a,(ix+3)
            sub 1
            adc a,0
            ld (ix+3),a
no_fade:    ld a,(ix+3)
            srl a
            or 0x40
            ld e,a
            ld a,(ix+5)
            add a,0x40
            call ym_write_e
next_channel:
            ld de,CH_SIZE
            add ix,de
            djnz channel
            pop ix
            pop hl
            pop de
            pop bc
            pop af
            ei
            reti

; Register A gets E; register A+1... gets D (frequency pairs).
ym_write_de:
            push af
            call ym_write_e
            pop af
            sub 4
            ld e,d
ym_write_e: push af
wait1:      in a,(0x04)
            rlca
            jr c,wait1
            pop af
            out (0x04),a
            push af
            ld a,e
            out (0x05),a
            pop af
            ret
ym_write_a: push af
            ld e,0x15
            call ym_write_e
            pop af
            ret

freq_table: dw 0x269,0x28E,0x2B5,0x2DE,0x30A,0x338,0x369,0x39D
            dw 0x3D4,0x40E,0x44B,0x48C,0x4D1,0x519,0x566,0x5B6
sequence:   db 0x11,0x23,0x35,0x47,0x52,0x64,0x76,0x18,0x2A,0x3C,0x4E,0x59
            db 0x6B,0x7D,0x0F,0x21,0x33,0x45,0x57,0x69,0xFF
command:    db 0
command_flag: db 0
counter:    db 0
channels:   ds CHANNELS*CH_SIZE
