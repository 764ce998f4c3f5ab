/*
 * The function's body is empty, so the owner is ignored and nothing waits.
 */
#include "lintor/main/start_placeholders.h"

namespace lintor {

void frmHWselect(QWidget*) {}

}  // namespace lintor
