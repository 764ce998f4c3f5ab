/*
 * Copies both number histories between the program's arrays and the settings, one group for each
 * history. Loading and storing share one walk, so entry k is read from the same key it was written
 * to.
 */
#include "lintor/desktop/number_history_settings.h"

namespace lintor {

namespace {
// Calls `each` with the key and its index, from 1 to kHistoryLength; slot 0 is not touched. The
// group is open during the walk, so the keys need no section prefix.
template <class Each>
void ForEachEntry(QSettings& settings, const char* section, Each each) {
    settings.beginGroup(section);
    for (int k = 1; k <= kHistoryLength; ++k) each(QString::number(k), k);
    settings.endGroup();
}
}  // namespace

// A missing key reads as empty text, which replaces whatever the entry held before.
void LoadNumberHistory(QSettings& settings, NumberHistory& history) {
    ForEachEntry(settings, kB1HistorySection,
                 [&](const QString& key, int k) { history.B1History[k] = settings.value(key).toString().toStdString(); });
    ForEachEntry(settings, kB2HistorySection,
                 [&](const QString& key, int k) { history.B2History[k] = settings.value(key).toString().toStdString(); });
}

void StoreNumberHistory(QSettings& settings, const NumberHistory& history) {
    ForEachEntry(settings, kB1HistorySection, [&](const QString& key, int k) {
        settings.setValue(key, QString::fromStdString(history.B1History[k]));
    });
    ForEachEntry(settings, kB2HistorySection, [&](const QString& key, int k) {
        settings.setValue(key, QString::fromStdString(history.B2History[k]));
    });
    // Writes the entries out now instead of leaving it to a later pass of the event loop.
    settings.sync();
}

}  // namespace lintor
