// Taken: the library's tests sit above it all.
#include "devlink/entry/library.h"
