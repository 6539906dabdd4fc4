| The soak disc's program: every part of the machine, every frame, for as
| long as the soak runs. Each vertical blank it moves data with every kind of
| DMA, writes sprites, the fix layer and the palette, sends the Z80 a sound
| command, writes the memory card, and every 64th frame asks the BIOS to load
| three files again (program data, sprite tiles and the Z80's driver).
        .text
        .org    0
        .long   0x0010F000              | initial supervisor stack
        .long   start                   | reset vector
        .org    0x68
        .long   vblank                  | level 2 autovector: vertical blank

        .org    0x108
        .word   0x0000                  | NGH number: not a listed game

        .equ    count, 0x100000         | frames seen
        .equ    load_files, 0xC0DB70    | the BIOS's CD file-loading routine
        .equ    dma_type, 0x10FEDA      | the BIOS's DMA type byte

        .org    0x200
start:
        move.w  #0x2700, sr
        move.w  #0x0007, 0x401FFE       | background colour
        move.w  #0x7FFF, 0x400002       | fix palette 0, colour 1
        move.w  #1, 0x3C0004            | VRAM step 1
        clr.l   count
        move.w  #0x2000, sr             | interrupts on
idle:   addq.l  #1, d7
        bra.s   idle

| DMA copy of d0 words from a0 to a1, of type d1.
dma:    move.b  d1, dma_type
        move.l  a0, 0xFF0064
        move.l  a1, 0xFF0068
        move.l  d0, 0xFF0070
        move.w  #0x40, 0xFF0060
        rts

vblank:
        movem.l d0-d7/a0-a6, -(sp)
        addq.l  #1, count
        move.b  d0, 0x300001            | kick the watchdog
        move.w  #4, 0x3C000C            | acknowledge the vertical blank
        move.l  count, d7

        | Every kind of DMA: program RAM, fix, sprites, Z80 RAM (its top
        | page, which the driver leaves alone), palette through the map.
        lea     0x140000, a0
        lea     0x141000, a1
        move.l  #256, d0
        moveq   #0, d1
        bsr     dma
        lea     0xE00040, a1
        moveq   #32, d0
        moveq   #1, d1
        bsr     dma
        move.b  #1, 0x10FEDB            | sprite bank 1
        lea     0xE00000, a1
        moveq   #64, d0
        moveq   #2, d1
        bsr     dma
        lea     0xE1E000, a1            | Z80 0xF000
        moveq   #64, d0
        moveq   #3, d1
        bsr     dma
        lea     0x400100, a1
        moveq   #16, d0
        moveq   #6, d1
        bsr     dma
        | A fill of palette RAM.
        move.l  #0x400200, 0xFF0064
        move.w  d7, 0xFF006C
        move.l  #32, 0xFF0070
        move.w  #0x40, 0xFF0060

        | A sprite that moves, a fix cell that changes.
        move.w  #0x0040, 0x3C0000
        move.w  d7, 0x3C0002
        move.w  #0x0100, 0x3C0002
        move.w  #0x8001, 0x3C0000
        move.w  #0x0FFF, 0x3C0002
        move.w  #0x8201, 0x3C0000
        move.w  d7, d1
        andi.w  #0xFF81, d1
        move.w  d1, 0x3C0002
        move.w  #0x8401, 0x3C0000
        move.w  d7, 0x3C0002
        move.w  d7, d1
        andi.w  #0x03FF, d1
        addi.w  #0x7000, d1
        move.w  d1, 0x3C0000
        move.w  d7, 0x3C0002

        | A sound command and a card byte.
        move.b  d7, 0x320000
        move.w  d7, d1
        andi.w  #0x1FFF, d1
        add.w   d1, d1
        lea     0x800001, a0
        move.b  d7, 0(a0, d1.w)

        | Every 64th frame, a load.
        move.w  d7, d1
        andi.w  #63, d1
        bne.s   1f
        lea     request(pc), a0
        jsr     load_files
1:      movem.l (sp)+, d0-d7/a0-a6
        rte

| Name, zero, bank, then the address at the next even place.
        .even
request:
        .ascii  "DATA.PRG"
        .byte   0, 0
        .long   0x00180000
        .ascii  "TILES.SPR"
        .byte   0, 1, 0
        .long   0x00000000
        .ascii  "DRV.Z80"
        .byte   0, 0, 0
        .long   0x00000000
        .byte   0
