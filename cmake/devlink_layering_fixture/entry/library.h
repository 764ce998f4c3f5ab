#pragma once
// Taken: the wiring above every folder it wires.
#include "devlink/convert/converter.h"
#include "devlink/jobs/steps.h"
#include "devlink/loader/uses_connection.h"
