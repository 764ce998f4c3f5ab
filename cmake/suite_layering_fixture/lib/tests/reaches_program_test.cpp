// Refused: a test includes a layer above its folder.
#include "program_a/a.h"
