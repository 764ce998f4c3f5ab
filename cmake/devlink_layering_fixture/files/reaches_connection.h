#pragma once
// Refused: a file format takes a layout from the connection above it.
#include "devlink/connection/replies.h"
