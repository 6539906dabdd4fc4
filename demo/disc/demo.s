| The demo disc's program: a block the stick moves over a blue screen, under a
| white bar that grows one column a frame; the sound program (DEMO.Z80) plays
| its tune by itself, a new press of A, B, C or D sends it the chime's command,
| and CD audio track 2 plays when its MP3 file is there. It needs no BIOS code:
| the game's NGH number is 0, so the machine starts it at its own reset vector.
        .text
        .org    0
        .long   0x0010F000              | initial supervisor stack
        .long   start                   | reset vector
        .org    0x68
        .long   vblank                  | level 2 autovector: vertical blank

        .org    0x108
        .word   0x0000                  | NGH number: not a listed game
        .org    0x11A
        .long   title                   | the game's title
        .org    0x180
title:  .ascii  "KELVO/2X DEMO"
        .byte   0

        .equ    count, 0x100000         | frames seen
        .equ    pos_x, 0x100004         | block position
        .equ    pos_y, 0x100006
        .equ    held, 0x100008          | the buttons pressed at the last frame

        .equ    CMD_CHIME, 0x10         | the sound program's chime
        | The CD audio mailbox: two bytes of Z80 memory (one a 68000 word in the
        | upload window) whose window address the BIOS keeps at 0x10F6EA; once
        | a frame the machine takes a command from it.
        .equ    MAILBOX, 0xE00000 + 2 * 0xFFF0
        .equ    MAILBOX_POINTER, 0x10F6EA

        .org    0x200
start:
        move.w  #0x2700, sr
        move.w  #0x0007, 0x401FFE       | background colour: dark blue
        move.w  #0x7FFF, 0x400002       | fix palette 0, colour 1: white
        move.w  #0x7F00, 0x400026       | palette 1, colour 3: red
        | Fix tile 1, every pixel colour 1.
        move.b  #5, 0xFF0105            | upload window shows fix memory
        lea     0xE00040, a0
        move.w  #31, d0
fill_fix:
        move.w  #0x11, (a0)+
        dbra    d0, fill_fix
        | Sprite tile 1, every pixel colour 3 (planes 0 and 1 set).
        move.b  #0, 0xFF0105            | upload window shows sprite memory
        lea     0xE00080, a0
        move.w  #31, d0
fill_spr:
        move.w  #0xFFFF, (a0)+
        move.w  #0x0000, (a0)+
        dbra    d0, fill_spr
        | Sprite 1: tile 1, palette 1, full size, one tile high.
        move.w  #1, 0x3C0004            | VRAM step 1
        move.w  #0x0040, 0x3C0000
        move.w  #0x0001, 0x3C0002       | tile number
        move.w  #0x0100, 0x3C0002       | palette 1
        move.w  #0x8001, 0x3C0000
        move.w  #0x0FFF, 0x3C0002       | no shrink
        | CD audio track 2, looping: command 0, argument 0x02 (BCD). The bytes go
        | in before their address is given: the upload window leaves alone the
        | two bytes that 0x10F6EA names.
        move.b  #4, 0xFF0105            | upload window shows Z80 memory
        move.w  #0x0000, MAILBOX
        move.w  #0x0002, MAILBOX + 2
        move.l  #MAILBOX, MAILBOX_POINTER
        clr.b   held
        move.w  #152, pos_x
        move.w  #96, pos_y
        clr.l   count
        move.w  #0x2000, sr             | interrupts on
idle:   bra.s   idle

vblank:
        movem.l d0-d2, -(sp)
        addq.l  #1, count
        move.b  d0, 0x300001            | kick the watchdog
        move.w  #4, 0x3C000C            | acknowledge the vertical blank
        | The stick: the controller port reads 0 for a pressed direction.
        move.b  0x300000, d0
        btst    #0, d0
        bne.s   1f
        subq.w  #2, pos_y
1:      btst    #1, d0
        bne.s   2f
        addq.w  #2, pos_y
2:      btst    #2, d0
        bne.s   3f
        subq.w  #2, pos_x
3:      btst    #3, d0
        bne.s   4f
        addq.w  #2, pos_x
4:      | A new press of A, B, C or D (bits 4-7) plays the chime: whichever
        | button the player's mapping makes of the handheld's A.
        move.b  d0, d1
        not.b   d1                      | 1 = pressed
        move.b  held, d2
        move.b  d1, held
        not.b   d2
        and.b   d2, d1                  | pressed now, not at the last frame
        andi.b  #0xF0, d1
        beq.s   5f
        move.b  #CMD_CHIME, 0x320000    | the sound command: the Z80 gets an NMI
5:      andi.w  #0x01FF, pos_x
        andi.w  #0x00FF, pos_y
        | SCB3: Y field = 496 - y, one tile; SCB4: X.
        move.w  #0x8201, 0x3C0000
        move.w  #496, d1
        sub.w   pos_y, d1
        andi.w  #0x01FF, d1
        lsl.w   #7, d1
        ori.w   #1, d1
        move.w  d1, 0x3C0002
        move.w  #0x8401, 0x3C0000
        move.w  pos_x, d1
        lsl.w   #7, d1
        move.w  d1, 0x3C0002
        | The bar: one more white fix cell in row 4 each frame, 40 columns.
        move.l  count, d1
        divu.w  #40, d1
        swap    d1                      | frame count modulo 40
        lsl.w   #5, d1
        addi.w  #0x7004, d1
        move.w  d1, 0x3C0000
        move.w  #0x0001, 0x3C0002
        movem.l (sp)+, d0-d2
        rte
