// On this system argv holds the arguments' bytes as they were given.
#include "program_arguments.h"

void TakeProgramArguments(int* /*argc*/, char*** /*argv*/) {}
