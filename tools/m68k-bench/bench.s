| A workload for the 68000 interpreter in the manner of game code: moves
| between registers and work RAM (absolute, displacement, indexed and
| post-increment addressing), arithmetic, branches, bit operations, MOVEM and
| subroutine calls, looping forever.
        .text
        .long   0x0010F000              | initial supervisor stack
        .long   start                   | initial PC
        .org    0x400
start:
        lea     0x100000, a5            | work RAM of the "game"
        lea     0x100200, a4            | an object table
        moveq   #0, d7
        move.l  #0x12345678, d0
frame:
        move.w  0x100010, d1            | frame counter in work RAM
        addq.w  #1, d1
        move.w  d1, 0x100010
        btst    #0, d1
        beq.s   1f
        bset    #7, 0x100012
1:      bclr    #6, 0x100012
        lea     (a4), a0
        moveq   #3, d6                  | four objects
object:
        movem.l d0-d3/a1-a2, -(sp)
        bsr     move_object
        movem.l (sp)+, d0-d3/a1-a2
        lea     16(a0), a0
        dbra    d6, object
        jsr     copy_block
        move.l  d0, d1
        add.l   d7, d1
        eor.l   d1, d0
        lsl.l   #3, d1
        ror.l   #5, d0
        andi.w  #0xFF0F, d1
        cmp.w   0x100014, d1
        bcs.s   2f
        move.w  d1, 0x100014
2:      tst.b   0x100012
        bmi.s   3f
        addq.l  #1, d7
3:      bra     frame

move_object:
        move.w  (a0), d2                | x
        move.w  2(a0), d3               | y
        add.w   4(a0), d2               | dx
        add.w   6(a0), d3               | dy
        cmpi.w  #320, d2
        bls.s   4f
        neg.w   4(a0)
4:      cmpi.w  #224, d3
        bls.s   5f
        neg.w   6(a0)
5:      move.w  d2, (a0)
        move.w  d3, 2(a0)
        move.w  d2, d4
        lsr.w   #4, d4
        andi.w  #0x1E, d4
        move.w  0(a5,d4.w), d5          | a table look-up
        addq.w  #1, 0(a5,d4.w)
        swap    d5
        move.l  d5, 8(a0)
        rts

copy_block:
        lea     source(pc), a1
        lea     0x100080, a2
        moveq   #3, d3
6:      move.l  (a1)+, (a2)+
        move.w  (a1)+, (a2)+
        dbra    d3, 6b
        rts

source:                                 | constant data read from the program
        .long   0x00010002, 0x00030004, 0x00050006, 0x00070008
        .long   0x0009000a, 0x000b000c, 0x000d000e, 0x000f0010
