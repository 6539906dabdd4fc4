// The one machine record of the program.
#include "state/machine.h"

Machine machine;
