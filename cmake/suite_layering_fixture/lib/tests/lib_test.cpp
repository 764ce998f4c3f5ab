// Accepted: a test includes its own folder, the layers below it and the fixtures.
#include "lib/lib.h"
#include "base/base.h"
#include "fixtures/fake.h"
