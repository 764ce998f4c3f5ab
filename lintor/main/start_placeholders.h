#pragma once
// What the start asks of the hardware selection, the report type and the
// skin until those are built: the skin and report type do nothing, the
// hardware dialog returns at once, and no analysis program is found.
#include <QString>

class QWidget;

namespace lintor {

inline constexpr const char* kAnalyserNotFound = "Error";

void Skin(QWidget* window);
void RegisterReportType();
void frmHWselect(QWidget* owner);
QString FindAnalyserPath();

}  // namespace lintor
