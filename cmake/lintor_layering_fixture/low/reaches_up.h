#pragma once
// A lower folder that includes a higher one: the layering check must refuse it.
#include "lintor/high/above.h"
