#include "lintor/main/start_placeholders.h"

namespace lintor {

void RegisterReportType() {}
void frmHWselect(QWidget*) {}
QString FindAnalyserPath() { return kAnalyserNotFound; }

}  // namespace lintor
