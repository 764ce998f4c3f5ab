#pragma once
// What the start asks of the hardware selection and the report type until
// those are built: the report type does nothing, the hardware dialog
// returns at once, and no analysis program is found.
#include <QString>

class QWidget;

namespace lintor {

inline constexpr const char* kAnalyserNotFound = "Error";

void RegisterReportType();
void frmHWselect(QWidget* owner);
QString FindAnalyserPath();

}  // namespace lintor
