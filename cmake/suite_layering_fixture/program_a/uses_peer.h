#pragma once
// Refused: a program includes another program.
#include "program_b/b.h"
