| A program that asks to end after a few frames have been shown.
        .text
        .long   0x0010F300
        .long   start
        .org    0x68
        .long   vblank
        .org    0x200
start:  clr.w   0x100000
        move.w  #0x2000, sr
1:      cmpi.w  #5, 0x100000
        bcs     1b
        jmp     0xC0055E
vblank: move.w  #4, 0x3C000C
        addq.w  #1, 0x100000
        rte
