#pragma once
// What the automatic test dialog reaches of the main window.
#include "lintor/windows/form_auto.h"

namespace lintor {

class MdiFormLintor;

AutoTestContext AutoTestContextOf(MdiFormLintor& window);

}  // namespace lintor
