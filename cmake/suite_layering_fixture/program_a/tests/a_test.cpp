// Accepted: the tests of a program include it and the fixtures.
#include "program_a/a.h"
#include "fixtures/fake.h"
