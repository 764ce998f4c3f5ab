#pragma once
// Refused: a layer includes the one above it.
#include "lib/lib.h"
