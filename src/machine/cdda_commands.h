// The BIOS's two ways of giving CD audio a command: the patched CD audio
// routine's trap and the mailbox in Z80 RAM.
#pragma once

// Once per frame: takes the command pair left in the mailbox that the BIOS's
// pointer at 0x10F6EA designates, clears it and carries it out.
void cdda_poll();
// The CD audio trap: the pair in D0 (command in bits 15-8, argument in bits
// 7-0), recorded in the BIOS work area as the BIOS's routine would.
void cdda_command();
