| The frame benchmark's game: a program shaped like a game's, busy for the
| whole frame. At start it uploads its tiles and builds the scene: a
| playfield of 21 chained full-height columns, 100 characters of 16x32
| pixels and text over a third of the fix layer. Each frame the vertical
| blank interrupt reads the controller, kicks the watchdog and raises a flag;
| the main loop then moves the characters and scrolls the playfield (VRAM
| writes), cycles a palette, rewrites a line of text and sends the sound
| program a command, and spends the rest of the frame on the characters'
| "thinking": multiplies, table look-ups and MOVEM in work RAM.
        .text
        .org    0
        .long   0x0010F000              | initial supervisor stack
        .long   start                   | reset vector
        .org    0x68
        .long   vblank                  | level 2 autovector: vertical blank

        .org    0x108
        .word   0x0000                  | NGH number: not a listed game
        .org    0x11A
        .long   title
        .org    0x180
title:  .ascii  "FRAME BENCHMARK"
        .byte   0

        .equ    LSPC_ADDR, 0x3C0000
        .equ    LSPC_DATA, 0x3C0002
        .equ    LSPC_STEP, 0x3C0004
        .equ    LSPC_ACK, 0x3C000C
        .equ    CHARS, 100
        .equ    FIRST_CHAR, 32          | sprite number of the first character
        .equ    COLUMNS, 21

        .equ    frame_flag, 0x100000    | set by the vertical blank
        .equ    frames, 0x100002        | frames seen (word)
        .equ    pad, 0x100004           | last controller byte
        .equ    scroll, 0x100006        | playfield scroll
        .equ    think_sum, 0x100008     | result of the thinking (long)
        .equ    objects, 0x101000       | CHARS records of 16 bytes
        | object: 0 x, 2 y, 4 dx, 6 dy, 8 phase, 10 speed, 12 score (long)

        .org    0x200
start:
        move.w  #0x2700, sr
        lea     0x10F000, sp
        bsr     upload_tiles
        bsr     build_palettes
        bsr     build_scene
        bsr     build_text
        bsr     init_objects
        clr.w   frame_flag
        clr.w   frames
        move.w  #0x2000, sr             | interrupts on

main:   tst.w   frame_flag
        beq.s   1f
        clr.w   frame_flag
        bsr     frame_work
1:      bsr     think
        bra.s   main

| ---------------------------------------------------------------- interrupt
vblank:
        movem.l d0-d1/a0, -(sp)
        move.b  d0, 0x300001            | kick the watchdog
        move.w  #4, LSPC_ACK            | acknowledge the vertical blank
        move.b  0x300000, d0
        move.b  d0, pad
        addq.w  #1, frames
        move.w  #1, frame_flag
        movem.l (sp)+, d0-d1/a0
        rte

| ---------------------------------------------------------------- per frame
frame_work:
        movem.l d0-d7/a0-a3, -(sp)
        | Move the characters, bouncing at the edges.
        lea     objects, a0
        move.w  #CHARS-1, d7
2:      movem.w (a0), d0-d3             | x, y, dx, dy
        add.w   d2, d0
        cmpi.w  #304, d0
        bls.s   3f
        neg.w   d2
        add.w   d2, d0
        add.w   d2, d0
3:      add.w   d3, d1
        cmpi.w  #192, d1
        bls.s   4f
        neg.w   d3
        add.w   d3, d1
        add.w   d3, d1
4:      movem.w d0-d3, (a0)
        lea     16(a0), a0
        dbra    d7, 2b
        | SCB3 (Y, size 2) and SCB4 (X) of every character.
        move.w  #1, LSPC_STEP
        move.w  #0x8200+FIRST_CHAR, LSPC_ADDR
        lea     objects+2, a0
        lea     LSPC_DATA, a1
        move.w  #CHARS-1, d7
5:      move.w  #496, d0
        sub.w   (a0), d0
        andi.w  #0x1FF, d0
        lsl.w   #7, d0
        addq.w  #2, d0
        move.w  d0, (a1)
        lea     16(a0), a0
        dbra    d7, 5b
        move.w  #0x8400+FIRST_CHAR, LSPC_ADDR
        lea     objects, a0
        move.w  #CHARS-1, d7
6:      move.w  (a0), d0
        lsl.w   #7, d0
        move.w  d0, (a1)
        lea     16(a0), a0
        dbra    d7, 6b
        | Scroll the playfield: its leader's X.
        move.w  scroll, d0
        subq.w  #1, d0
        andi.w  #15, d0
        move.w  d0, scroll
        neg.w   d0
        andi.w  #0x1FF, d0
        lsl.w   #7, d0
        move.w  #0x8401, LSPC_ADDR
        move.w  d0, (a1)
        | Palette 2 cycles its 15 colours.
        lea     0x400042, a0
        move.w  (a0), d1
        moveq   #13, d7
7:      move.w  2(a0), (a0)+
        dbra    d7, 7b
        move.w  d1, (a0)
        | A line of text: the frame count in hex, row 3.
        move.w  frames, d0
        move.w  #0x7003+32*30, d1       | column 30, row 3
        moveq   #3, d7
8:      move.w  d1, LSPC_ADDR
        move.w  d0, d2
        andi.w  #15, d2
        addi.w  #0x1010, d2             | palette 1, tiles 16-31 are digits
        move.w  d2, (a1)
        lsr.w   #4, d0
        subi.w  #32, d1
        dbra    d7, 8b
        | A sound command: the frame count's low bits, never 0.
        move.w  frames, d0
        andi.w  #0x3F, d0
        addq.w  #2, d0
        move.b  d0, 0x320000
        movem.l (sp)+, d0-d7/a0-a3
        rts

| ---------------------------------------------------------------- thinking
| One pass over the characters: a distance to the "player" by multiplies,
| a table look-up for a steering angle and a running score.
think:
        movem.l d0-d6/a0-a2, -(sp)
        lea     objects, a0
        lea     steer_table(pc), a2
        move.w  #CHARS-1, d6
        move.l  think_sum, d5
9:      movem.w (a0), d0-d1
        subi.w  #160, d0
        subi.w  #112, d1
        muls.w  d0, d0
        muls.w  d1, d1
        add.l   d1, d0
        lsr.l   #8, d0
        andi.w  #0x1E, d0
        move.w  0(a2,d0.w), d2
        mulu.w  10(a0), d2
        add.w   d2, 8(a0)
        add.l   d2, 12(a0)
        add.l   d0, d5
        btst    #0, pad
        bne.s   10f
        addq.l  #1, d5
10:     lea     16(a0), a0
        dbra    d6, 9b
        move.l  d5, think_sum
        movem.l (sp)+, d0-d6/a0-a2
        rts

steer_table:
        .word   3, 5, 8, 13, 21, 34, 55, 89, 144, 233, 377, 610, 987, 1597, 2584, 4181

| ---------------------------------------------------------------- set-up
| Sprite tiles (upload window, sprite memory bank 0): tile 1 the opaque
| playfield tile, tiles 2-5 the characters' tiles, about 40% transparent.
| A row is 4 bytes per half: planes 0-3, pixels 8-15 first.
upload_tiles:
        move.b  #0, 0xFF0105            | upload window shows sprite memory
        lea     0xE00080, a0            | tile 1
        moveq   #0, d1                  | row
11:     move.w  d1, d2
        mulu.w  #0x11, d2               | plane 2: row pattern
        move.w  #0xFF55, (a0)           | planes 0 and 1 of pixels 8-15
        move.b  d2, d3
        lsl.w   #8, d3
        move.b  #0x0F, d3
        move.w  d3, 2(a0)               | planes 2 and 3
        move.w  #0xFFAA, 0x40(a0)       | pixels 0-7
        move.w  d3, 0x42(a0)
        addq.l  #4, a0
        addq.w  #1, d1
        cmpi.w  #16, d1
        bne.s   11b
        | Character tiles 2-5: a round shape per half row.
        lea     0xE00100, a0
        moveq   #3, d4                  | four tiles
12:     lea     shape(pc), a1
        moveq   #0, d1
13:     move.b  (a1)+, d2               | mask of pixels 0-7
        move.b  (a1)+, d3               | mask of pixels 8-15
        move.b  d3, d5
        lsl.w   #8, d5
        move.b  d3, d5
        andi.b  #0x55, d5
        move.w  d5, (a0)
        move.b  d3, d5
        lsl.w   #8, d5
        move.b  d4, d5
        and.b   d3, d5
        move.w  d5, 2(a0)
        move.b  d2, d5
        lsl.w   #8, d5
        move.b  d2, d5
        andi.b  #0x33, d5
        move.w  d5, 0x40(a0)
        move.b  d2, d5
        lsl.w   #8, d5
        move.b  d1, d5
        and.b   d2, d5
        move.w  d5, 0x42(a0)
        addq.l  #4, a0
        addq.w  #1, d1
        cmpi.w  #16, d1
        bne.s   13b
        lea     0x40(a0), a0            | next tile
        dbra    d4, 12b
        | Fix tiles 1-31 (upload window, fix memory): tile 1 a frame for
        | text, 16-31 the digits as bit patterns of their value.
        move.b  #5, 0xFF0105
        lea     0xE00040, a0            | fix tile 1
        moveq   #30, d4
14:     moveq   #0, d1
15:     move.w  d4, d2
        add.w   d1, d2
        andi.w  #0x33, d2
        move.w  d2, (a0)+               | a byte of the tile per word
        addq.w  #1, d1
        cmpi.w  #32, d1
        bne.s   15b
        dbra    d4, 14b
        move.b  #0, 0xFF0105
        rts

shape:  .byte   0x00,0x00, 0x07,0xE0, 0x1F,0xF8, 0x3F,0xFC, 0x3F,0xFC, 0x7F,0xFE
        .byte   0x7F,0xFE, 0x7F,0xFE, 0x7F,0xFE, 0x7F,0xFE, 0x3F,0xFC, 0x3F,0xFC
        .byte   0x1F,0xF8, 0x07,0xE0, 0x03,0xC0, 0x00,0x00

build_palettes:
        lea     0x400000, a0
        move.w  #0x7FFF, 0x1FFE(a0)     | background
        moveq   #0, d0
        move.w  #255, d7                | 256 palettes of 16
16:     move.w  d0, d1
        mulu.w  #0x0123, d1
        andi.w  #0x7FFF, d1
        move.w  d1, (a0)+
        addq.w  #1, d0
        cmpi.w  #4095, d0
        beq.s   17f
        bra.s   16b
17:     rts

| Playfield: sprites 1-21, a leader and 20 chained columns, 15 tiles high.
| Characters: sprites 32-131, two tiles high, each with its own palette.
build_scene:
        lea     LSPC_DATA, a1
        move.w  #1, LSPC_STEP
        moveq   #1, d6                  | sprite number
18:     move.w  d6, d0
        lsl.w   #6, d0
        move.w  d0, LSPC_ADDR           | SCB1 of the sprite
        moveq   #14, d7
19:     move.w  #1, (a1)                | tile 1
        move.w  d7, d1
        add.w   d6, d1
        andi.w  #7, d1
        addq.w  #2, d1
        lsl.w   #8, d1                  | palettes 2-9
        move.w  d1, (a1)
        dbra    d7, 19b
        addq.w  #1, d6
        cmpi.w  #COLUMNS+1, d6
        bne.s   18b
        move.w  #0x8001, LSPC_ADDR      | SCB2: full size
        moveq   #COLUMNS-1, d7
20:     move.w  #0x0FFF, (a1)
        dbra    d7, 20b
        move.w  #0x8201, LSPC_ADDR      | SCB3: top of the screen, 15 tiles
        move.w  #(((496 & 511) << 7) + 15), (a1)
        moveq   #COLUMNS-2, d7
21:     move.w  #(((496 & 511) << 7) + 0x40 + 15), (a1)
        dbra    d7, 21b
        move.w  #0x8401, LSPC_ADDR      | SCB4: X 0
        move.w  #0, (a1)
        | The characters' tiles.
        move.w  #FIRST_CHAR, d6
22:     move.w  d6, d0
        lsl.w   #6, d0
        move.w  d0, LSPC_ADDR
        move.w  d6, d1
        andi.w  #3, d1
        addq.w  #2, d1
        move.w  d1, (a1)                | top tile 2-5
        move.w  d6, d2
        andi.w  #0x7F, d2
        addi.w  #16, d2
        lsl.w   #8, d2
        move.w  d2, (a1)                | palette 16-143
        move.w  d1, (a1)
        move.w  d2, (a1)
        addq.w  #1, d6
        cmpi.w  #FIRST_CHAR+CHARS, d6
        bne.s   22b
        move.w  #0x8000+FIRST_CHAR, LSPC_ADDR
        move.w  #CHARS-1, d7
23:     move.w  #0x0FFF, (a1)
        dbra    d7, 23b
        rts

| Text on a third of the fix layer: every third row, all 40 columns.
build_text:
        lea     LSPC_DATA, a1
        move.w  #32, LSPC_STEP          | along a row
        moveq   #2, d6                  | row
24:     move.w  #0x7000, d0
        add.w   d6, d0
        move.w  d0, LSPC_ADDR
        moveq   #39, d7
25:     move.w  d7, d1
        add.w   d6, d1
        andi.w  #15, d1
        addi.w  #0x1001, d1             | palette 1: tiles 1-16
        move.w  d1, (a1)
        dbra    d7, 25b
        addq.w  #3, d6
        cmpi.w  #32, d6
        blt.s   24b
        move.w  #1, LSPC_STEP
        rts

init_objects:
        lea     objects, a0
        moveq   #0, d0
        move.w  #CHARS-1, d7
26:     move.w  d0, d1
        mulu.w  #37, d1
        andi.w  #0xFF, d1
        addi.w  #20, d1
        move.w  d1, (a0)                | x
        move.w  d0, d1
        mulu.w  #53, d1
        andi.w  #0x7F, d1
        addi.w  #30, d1
        move.w  d1, 2(a0)               | y
        move.w  d0, d1
        andi.w  #3, d1
        addq.w  #1, d1
        btst    #2, d0
        beq.s   27f
        neg.w   d1
27:     move.w  d1, 4(a0)               | dx
        move.w  d0, d1
        lsr.w   #2, d1
        andi.w  #3, d1
        addq.w  #1, d1
        btst    #3, d0
        beq.s   28f
        neg.w   d1
28:     move.w  d1, 6(a0)               | dy
        clr.w   8(a0)
        move.w  d0, d1
        andi.w  #7, d1
        addq.w  #1, d1
        move.w  d1, 10(a0)              | speed
        clr.l   12(a0)
        lea     16(a0), a0
        addq.w  #1, d0
        dbra    d7, 26b
        rts
