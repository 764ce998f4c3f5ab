#pragma once
// The peer of program_a.
#include "lib/lib.h"
