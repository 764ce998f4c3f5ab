#pragma once
// Refused: the loader and the connection are peers.
#include "devlink/connection/replies.h"
