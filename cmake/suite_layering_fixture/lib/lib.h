#pragma once
// Accepted: a layer includes the one below it.
#include "base/base.h"
