/*
 * Resets the machine for tests by running its ordinary power-on.
 */
#include "support/machine_memory.h"

#include "machine/machine.h"

void test_memory_reset() {
    machine_power_on();
}
