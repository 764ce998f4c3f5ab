#pragma once
// What the start asks of the hardware selection until it is built: the
// hardware dialog returns at once.

class QWidget;

namespace lintor {

void frmHWselect(QWidget* owner);

}  // namespace lintor
