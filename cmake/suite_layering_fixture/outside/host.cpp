// Not looked at: a folder of OUTSIDE.
#include "fixtures/fake.h"
