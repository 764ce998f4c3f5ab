#pragma once
// The click of the Review File menu (also toolbar button 2) until review
// mode is built: it does nothing.

namespace lintor {

class MdiFormLintor;

void MnuReview_Click(MdiFormLintor& window);

}  // namespace lintor
