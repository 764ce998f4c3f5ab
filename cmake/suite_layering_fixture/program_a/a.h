#pragma once
// Accepted: a program includes the layers below it.
#include "lib/lib.h"
#include "base/base.h"
