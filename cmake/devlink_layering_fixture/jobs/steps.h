#pragma once
// Taken: a job uses the connection below it.
#include "devlink/connection/replies.h"
