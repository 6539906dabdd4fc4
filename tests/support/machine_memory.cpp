#include "support/machine_memory.h"

#include "common/memory.h"

void test_memory_reset() {
    memory_clear();
}
