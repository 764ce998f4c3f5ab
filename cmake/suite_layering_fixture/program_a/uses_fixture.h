#pragma once
// Refused: code that is no test includes the fixtures.
#include "fixtures/fake.h"
