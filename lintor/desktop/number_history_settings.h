#pragma once
// The number history in the per-user settings: sections "B1 Numbers" and
// "B2 Numbers", keys "1" to "13".
#include <QSettings>

#include "lintor/runs/number_history.h"

namespace lintor {

void LoadNumberHistory(QSettings& settings, NumberHistory& history);
void StoreNumberHistory(QSettings& settings, const NumberHistory& history);

}  // namespace lintor
