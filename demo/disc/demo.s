| The demo disc's program, written against the BIOS's documented entry
| points (it runs on the project's own BIOS): the BIOS starts it through
| USER; its title and score are MESS_OUT text in a font it uploads with
| BIOSF_UPLOAD; its sprite tiles are a second file (DEMO.SPR) it loads with
| BIOSF_LOADFILE; CD audio track 2 starts with BIOSF_CDDACMD; SYSTEM_IO reads
| the stick and the buttons. A red block follows the stick over a blue
| screen, under a white bar that grows one column a frame, beside three
| bouncing tiles; the sound program (DEMO.Z80) plays its tune by itself, a
| new press of A, B, C or D plays its chime and adds a point, and the high
| score is kept on the memory card through CARD.
        .text
        .org    0
        .long   0x0010F300              | initial supervisor stack
        .long   0xC00402                | reset: the BIOS's SYSTEM_RESET
        .long   0xC00408, 0xC0040E, 0xC00414, 0xC0041A, 0xC0041A, 0xC0041A
        .long   0xC0041A, 0xC00420, 0xC00426, 0xC00426, 0xC00426, 0xC00426
        .long   0xC00426, 0xC0042C
        .org    0x64
        .long   timer                   | level 1
        .long   vblank                  | level 2: vertical blank

        .org    0x100
        .ascii  "NEO-GEO"
        .byte   0                       | the CD audio mailbox (unused) at Z80 0xFEF8
        .word   0x0000                  | NGH number: not a listed game
        .long   0x2000                  | program size
        .long   hi_score                | backup block: the high score
        .word   2
        .byte   2, 0                    | no eye-catcher
        .long   name, name, name        | soft-DIP blocks: the game's name first
        .word   0x4EF9
        .long   user
        .word   0x4EF9
        .long   player_start
        .word   0x4EF9
        .long   demo_end
        .word   0x4EF9
        .long   coin_sound
        .word   0                       | no CD audio mailbox address

        .org    0x180
name:
title:  .ascii  "KELVO/2X DEMO"
        .byte   0
        .even

        | The BIOS's entry points.
        .equ    SYSTEM_INT1, 0xC00438
        .equ    SYSTEM_RETURN, 0xC00444
        .equ    SYSTEM_IO, 0xC0044A
        .equ    CARD, 0xC00468
        .equ    MESS_OUT, 0xC004CE
        .equ    BIOSF_UPLOAD, 0xC00546
        .equ    BIOSF_LOADFILE, 0xC00552
        .equ    BIOSF_CDDACMD, 0xC0056A
        | And its variables.
        .equ    BIOS_SYSTEM_MODE, 0x10FD80
        .equ    BIOS_P1CURRENT, 0x10FD96
        .equ    BIOS_P1CHANGE, 0x10FD97
        .equ    BIOS_USER_REQUEST, 0x10FDAE
        .equ    BIOS_USER_MODE, 0x10FDAF
        .equ    BIOS_MESS_POINT, 0x10FDBE
        .equ    BIOS_CARD_COMMAND, 0x10FDC4
        .equ    BIOS_CARD_ANSWER, 0x10FDC6
        .equ    BIOS_CARD_START, 0x10FDC8
        .equ    BIOS_CARD_SIZE, 0x10FDCC
        .equ    BIOS_CARD_FCB, 0x10FDCE
        .equ    BIOS_CARD_SUB, 0x10FDD0
        .equ    BIOS_UPZONE, 0x10FEDA
        .equ    BIOS_UPDEST, 0x10FEF4
        .equ    BIOS_UPSRC, 0x10FEF8
        .equ    BIOS_UPSIZE, 0x10FEFC

        .equ    count, 0x100000         | frames seen
        .equ    pos_x, 0x100004         | block position
        .equ    pos_y, 0x100006
        .equ    score, 0x100008         | w, BCD
        .equ    hi_score, 0x10000A      | w, BCD: the backup block
        .equ    save_wanted, 0x10000C   | b: a new high score to put on the card
        .equ    card_foreign, 0x10000D  | b: the card holds something else: left alone
        .equ    card_score, 0x10000E    | w: the high score as the card has it
        .equ    bouncers, 0x100010      | three words x, three words step
        .equ    score_text, 0x100020    | "SCORE 0000  HI 0000" and its end code
        .equ    fix_tiles, 0x101000     | tiles 0-0x5F made here, then uploaded

        .equ    CMD_CHIME, 0x10         | the sound program's chime
        .equ    BOUNCER_Y, 176

        .org    0x200
| USER: request 0 sets the game up; request 2 is the demo itself.
user:
        lea     0x10F300, sp
        tst.b   BIOS_USER_REQUEST
        bne     game
        move.w  #0x2700, sr
        clr.w   score
        clr.w   hi_score
        clr.b   save_wanted
        jmp     SYSTEM_RETURN

game:
        move.w  #0x2700, sr
        move.b  #1, BIOS_USER_MODE
        move.w  #0x0007, 0x401FFE       | background colour: dark blue
        move.w  #0x7FFF, 0x400002       | fix palette 0, colour 1: white
        move.w  #0x7F00, 0x400026       | palette 1, colour 3: red
        move.w  #0x7FF0, 0x40005E       | palette 2, colour 15: yellow
        move.w  #0x20A0, 0x400058       | palette 2, colour 12: green
        bsr     make_fix_tiles
        | The fix tiles into fix memory (zone 1: one byte a window word).
        move.l  #fix_tiles, BIOS_UPSRC
        move.l  #0xE00000, BIOS_UPDEST
        move.l  #0x60 * 32, BIOS_UPSIZE
        move.b  #1, BIOS_UPZONE
        jsr     BIOSF_UPLOAD
        | The sprite tiles: a file of the disc, with the loading screen.
        lea     sprite_file, a0
        jsr     BIOSF_LOADFILE
        | CD audio track 2, looping (after the load, which stops CD audio).
        move.w  #0x0002, d0
        jsr     BIOSF_CDDACMD
        | Sprite 1: tile 1, palette 1; sprites 2-4: tile 2, palette 2; all
        | full size, one tile high.
        move.w  #1, 0x3C0004
        move.w  #0x0040, 0x3C0000
        move.w  #0x0001, 0x3C0002
        move.w  #0x0100, 0x3C0002
        moveq   #2, d1
1:      move.w  d1, d0
        lsl.w   #6, d0
        move.w  d0, 0x3C0000
        move.w  #0x0002, 0x3C0002
        move.w  #0x0200, 0x3C0002
        addq.w  #1, d1
        cmpi.w  #5, d1
        bcs     1b
        move.w  #0x8001, 0x3C0000
        moveq   #3, d0
2:      move.w  #0x0FFF, 0x3C0002
        dbra    d0, 2b
        move.w  #152, pos_x
        move.w  #96, pos_y
        lea     bouncers, a0
        move.l  #(40 << 16) + 140, (a0)+
        move.w  #240, (a0)+
        move.l  #(1 << 16) + 0xFFFE, (a0)+
        move.w  #3, (a0)+
        lea     score_text_rom, a0
        lea     score_text, a1
        moveq   #score_text_end - score_text_rom - 1, d0
3:      move.b  (a0)+, (a1)+
        dbra    d0, 3b
        clr.l   count
        move.w  #0x2000, sr             | interrupts on
        | The card is read once the frames run, so that however long it
        | takes (a new card is looked over whole) the picture keeps time.
        bsr     card_read_high_score
| The game's own loop: the card is written here, outside the interrupt.
main:
        tst.b   save_wanted
        beq     main
        clr.b   save_wanted
        bsr     card_write_high_score
        bra     main

| The high score from the card: save 0 of this game. A card the BIOS does
| not take as its own is never formatted: the high score is then not kept.
card_read_high_score:
        bsr     card_name
        move.l  #card_score, BIOS_CARD_START
        move.w  #2, BIOS_CARD_SIZE
        move.b  #2, BIOS_CARD_COMMAND   | load
        jsr     CARD
        cmpi.b  #0x81, BIOS_CARD_ANSWER
        seq     card_foreign
        tst.b   BIOS_CARD_ANSWER
        bne     1f
        | A point scored meanwhile may already beat the card's.
        move.w  #0x2700, sr
        move.w  card_score, d0
        cmp.w   hi_score, d0
        bls     2f
        move.w  d0, hi_score
2:      move.w  #0x2000, sr
1:      rts
card_write_high_score:
        tst.b   card_foreign
        bne     1f
        bsr     card_name
        move.w  #2, BIOS_CARD_SIZE
        move.b  #3, BIOS_CARD_COMMAND   | save
        jsr     CARD
1:      rts
card_name:
        move.w  0x108, BIOS_CARD_FCB
        move.w  #0, BIOS_CARD_SUB
        move.l  #hi_score, BIOS_CARD_START
        rts

| Fix tiles: 1 all white (the bar), 0x20-0x5F the font of the project's
| BIOS. A fix tile is 32 bytes in four blocks of eight rows: block k holds
| the pixel pair 2p, 2p+1 (p = (k + 2) mod 4), the left pixel in the low
| nibble.
make_fix_tiles:
        lea     fix_tiles, a1
        move.w  #0x60 * 32 / 4 - 1, d0
1:      clr.l   (a1)+
        dbra    d0, 1b
        lea     fix_tiles + 32, a1
        moveq   #31, d0
2:      move.b  #0x11, (a1)+
        dbra    d0, 2b
        lea     fix_tiles + 0x20 * 32, a1
        lea     font_8x8, a0
        moveq   #64 - 1, d5
3:      moveq   #0, d3
4:      move.w  d3, d4
        addq.w  #2, d4
        andi.w  #3, d4
        add.w   d4, d4
        moveq   #0, d2
5:      move.b  0(a0, d2.w), d0
        lsl.b   d4, d0
        moveq   #0, d1
        btst    #7, d0
        beq     6f
        moveq   #0x01, d1
6:      btst    #6, d0
        beq     7f
        ori.b   #0x10, d1
7:      move.b  d1, (a1)+
        addq.w  #1, d2
        cmpi.w  #8, d2
        bcs     5b
        addq.w  #1, d3
        cmpi.w  #4, d3
        bcs     4b
        addq.l  #8, a0
        dbra    d5, 3b
        rts

vblank:
        btst    #7, BIOS_SYSTEM_MODE
        bne     1f
        jmp     SYSTEM_INT1             | the BIOS's own frame
1:      movem.l d0-d3/a0-a1, -(sp)
        addq.l  #1, count
        move.b  d0, 0x300001            | kick the watchdog
        move.w  #4, 0x3C000C            | acknowledge the vertical blank
        jsr     SYSTEM_IO
        | The stick, as SYSTEM_IO leaves it: 1 = held.
        move.b  BIOS_P1CURRENT, d0
        btst    #0, d0
        beq     2f
        subq.w  #2, pos_y
2:      btst    #1, d0
        beq     3f
        addq.w  #2, pos_y
3:      btst    #2, d0
        beq     4f
        subq.w  #2, pos_x
4:      btst    #3, d0
        beq     5f
        addq.w  #2, pos_x
5:      | A new press of A, B, C or D plays the chime and scores a point.
        move.b  BIOS_P1CHANGE, d1
        andi.b  #0xF0, d1
        beq     6f
        move.b  #CMD_CHIME, 0x320000    | the sound command: the Z80 gets an NMI
        bsr     score_point
6:      andi.w  #0x01FF, pos_x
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
        bsr     move_bouncers
        | The bar: one more white fix cell in row 4 each frame, 40 columns.
        move.l  count, d1
        divu.w  #40, d1
        swap    d1                      | frame count modulo 40
        lsl.w   #5, d1
        addi.w  #0x7004, d1
        move.w  d1, 0x3C0000
        move.w  #0x0001, 0x3C0002
        | The text, through MESS_OUT.
        bsr     score_digits
        movea.l BIOS_MESS_POINT, a0
        move.l  #text_list, (a0)+
        move.l  a0, BIOS_MESS_POINT
        jsr     MESS_OUT
        movem.l (sp)+, d0-d3/a0-a1
        rte

timer:
        move.w  #2, 0x3C000C
        rte

| One more point (BCD); a score above the high score is the new high score,
| which the main loop puts on the card.
score_point:
        move.w  score, d0
        moveq   #1, d1
        andi.b  #0xEF, ccr              | no carry in
        abcd    d1, d0
        move.b  d0, score + 1
        move.b  score, d0
        moveq   #0, d1
        abcd    d1, d0                  | the carry out of the low byte
        move.b  d0, score
        move.w  score, d0
        cmp.w   hi_score, d0
        bls     1f
        move.w  d0, hi_score
        move.b  #1, save_wanted
1:      rts

| The score and high score into score_text as digits.
score_digits:
        move.w  score, d0
        lea     score_text + 6, a0
        bsr     four_digits
        move.w  hi_score, d0
        lea     score_text + 15, a0
| The four BCD digits of D0 as characters at A0.
four_digits:
        moveq   #3, d2
1:      rol.w   #4, d0
        move.b  d0, d1
        andi.b  #0x0F, d1
        addi.b  #0x30, d1
        move.b  d1, (a0)+
        dbra    d2, 1b
        rts

| Three tiles that bounce between the screen's sides.
move_bouncers:
        lea     bouncers, a0
        moveq   #0, d2
1:      move.w  (a0), d0
        add.w   6(a0), d0
        cmpi.w  #16, d0
        blt     2f
        cmpi.w  #288, d0
        ble     3f
2:      neg.w   6(a0)
        add.w   6(a0), d0
        add.w   6(a0), d0
3:      move.w  d0, (a0)+
        move.w  d2, d1
        addi.w  #0x8202, d1
        move.w  d1, 0x3C0000
        move.w  #(((496 - BOUNCER_Y) & 0x1FF) << 7) + 1, 0x3C0002
        addi.w  #0x200, d1
        move.w  d1, 0x3C0000
        lsl.w   #7, d0
        move.w  d0, 0x3C0002
        addq.w  #1, d2
        cmpi.w  #3, d2
        bcs     1b
        rts

player_start:
        move.b  #2, BIOS_USER_MODE
        rts
demo_end:
coin_sound:
        rts

sprite_file:
        .asciz  "DEMO.SPR"
        .byte   0                       | bank
        .even
        .long   0                       | at the start of sprite memory
        .byte   0

        .even
| MESS_OUT: the title, the score line and a hint, each along a fix row.
text_list:
        .word   0x0001, 0x00FF          | bytes ending in 0xFF, palette 0
        .word   0x0002, 0x0020
        .word   0x0003, 0x7000 + 13 * 32 + 7
        .word   0x0007
        .ascii  "KELVO/2X DEMO"
        .byte   0xFF
        .word   0x0003, 0x7000 + 7 * 32 + 9
        .word   0x0007
        .ascii  "ON THE PROJECT'S OWN BIOS"
        .byte   0xFF
        .word   0x0003, 0x7000 + 10 * 32 + 26
        .word   0x0004
        .long   score_text
        .word   0x0003, 0x7000 + 6 * 32 + 28
        .word   0x0007
        .ascii  "STICK: MOVE    A B C D: CHIME"
        .byte   0xFF
        .word   0x0000

score_text_rom:
        .ascii  "SCORE 0000  HI 0000"
        .byte   0xFF
score_text_end:
        .even

        .include "bios/font.inc"
