#pragma once
// The click of the Print menu (also toolbar button 4) until printing is
// built: it does nothing.

namespace lintor {

class MdiFormLintor;

void MnuPrint_click(MdiFormLintor& window);

}  // namespace lintor
