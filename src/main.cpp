#include "machine/startup.h"

int main() { return startup(); }
