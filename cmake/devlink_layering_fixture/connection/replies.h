#pragma once
// Taken: the connection uses the layout of the folder below it.
#include "devlink/files/values.h"
