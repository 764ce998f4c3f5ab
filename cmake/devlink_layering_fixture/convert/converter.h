#pragma once
// Taken: the converter runs as a job.
#include "devlink/jobs/steps.h"
