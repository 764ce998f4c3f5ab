#pragma once
// Refused: the library's wiring kept among the jobs reaches the converter above them.
#include "devlink/convert/converter.h"
