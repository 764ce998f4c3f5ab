#include "lintor/main/page_placeholders.h"

