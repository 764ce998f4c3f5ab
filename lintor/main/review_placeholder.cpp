/*
 * The handler's body is empty, so the window passed in stays untouched.
 */
#include "lintor/main/review_placeholder.h"

namespace lintor {

void MnuReview_Click(MdiFormLintor&) {}

}  // namespace lintor
