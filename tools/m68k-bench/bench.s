| A workload for the 68000 interpreter: moves, arithmetic, branches, bit
| operations, MOVEM and subroutine calls, looping forever.
        .text
        .long   0x0010F000              | initial supervisor stack
        .long   start                   | initial PC
        .org    0x400
start:
        lea     0x100000, a0
        lea     0x100100, a3
        moveq   #0, d7
        move.l  #0x12345678, d0
loop:
        move.l  d0, d1
        move.w  d1, d2
        add.l   d0, d2
        sub.w   d1, d3
        eor.l   d2, d0
        andi.w  #0xFF0F, d1
        or.b    d3, d4
        lsl.l   #3, d2
        asr.w   #2, d3
        ror.l   #5, d0
        btst    #3, d4
        beq.s   1f
        bset    #7, d5
1:      bclr    #2, d5
        move.l  d0, (a0)+
        move.w  (a0), d6
        move.l  -(a0), d1
        movem.l d0-d3/a1-a2, -(sp)
        bsr     scramble
        movem.l (sp)+, d0-d3/a1-a2
        cmp.l   d0, d1
        bne.s   2f
        addq.l  #1, d7
2:      moveq   #7, d6
3:      add.w   d6, d5
        move.b  d5, (a3,d6.w)
        dbra    d6, 3b
        tst.l   d7
        bmi.s   4f
        addi.l  #0x01010101, d0
4:      jsr     checksum
        addq.w  #1, d7
        bra     loop

scramble:
        move.l  4(sp), d4
        lea     16(a0), a1
        clr.w   (a1)
        swap    d4
        ext.l   d4
        not.w   d4
        neg.l   d4
        move.w  d4, 2(a1)
        rts

checksum:
        moveq   #3, d3
        moveq   #0, d2
5:      add.l   (a3)+, d2
        dbra    d3, 5b
        lea     -16(a3), a3
        cmp.w   #0x1234, d2
        scc     d1
        rts
