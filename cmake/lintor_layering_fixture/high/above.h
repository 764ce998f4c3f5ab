#pragma once
// The higher folder of the layering check's refusal case.
#include "lintor/low/reaches_up.h"
