#pragma once
// Stand-ins for forms that are not built yet.
#include "lintor/windows/form_auto.h"
#include "lintor/main/form_auto_context.h"
