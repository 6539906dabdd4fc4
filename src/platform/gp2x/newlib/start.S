@ The program's entry on the handheld's Linux: the kernel leaves argc at [sp],
@ argv after it and the environment after argv's terminating null. The stack
@ may be only 4-byte aligned; calls expect 8.
	.arm
	.text
	.global _start
	.type _start, %function
_start:
	ldr	r0, [sp]		@ argc
	add	r1, sp, #4		@ argv
	add	r2, r1, r0, lsl #2
	add	r2, r2, #4		@ envp
	bic	sp, sp, #7
	mov	fp, #0
	bl	kelvo_start		@ never returns
1:	b	1b
	.size _start, . - _start
	.section .note.GNU-stack, "", %progbits
