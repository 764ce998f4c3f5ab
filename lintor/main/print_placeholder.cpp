/*
 * The handler's body is empty, so the window passed in stays untouched.
 */
#include "lintor/main/print_placeholder.h"

namespace lintor {

void MnuPrint_click(MdiFormLintor&) {}

}  // namespace lintor
