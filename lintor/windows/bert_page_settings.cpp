/*
 * Moves the bit error page's choices between its model and the settings store. Loading sets the
 * list choices to fixed values, derives the destination from them, then takes the time and pattern
 * from the store; storing writes the lists, time and pattern back under the same section.
 */
#include "lintor/windows/bert_page_settings.h"

#include <algorithm>
#include <cstdio>

#include "lintor/runs/bert_run.h"
#include "lintor/runs/run_control.h"

namespace lintor {

namespace {
constexpr int kMinutesPerHour = 60;
constexpr int kHoursShown = 100;  // "hh" has two digits

QString Key(const QString& name) { return QString(kParametersSection) + "/" + name; }
}  // namespace

// Hours wrap at 100 to stay two digits: 150 gives "02:30" and 6000 gives "00:00".
std::string UserTimeText(int minutes) {
    char text[8];
    std::snprintf(text, sizeof text, "%02d:%02d", (minutes / kMinutesPerHour) % kHoursShown, minutes % kMinutesPerHour);
    return text;
}

std::string OtherChannelEntry(const report::BertPage& model, const NumberHistory& history) {
    return model.combos[kBertChannelCombo].selected == 1 ? "B1 = " + history.B1History[1]
                                                         : "B2 = " + history.B2History[1];
}

std::string StoredBertUserNumber(const QSettings& settings) {
    return settings.value(Key(kBertUserNumberKey), kDefaultLoopBackRobotNumber).toString().toStdString();
}

void LoadBertPageSettings(report::BertPage& model, const NumberHistory& history, const QSettings& settings) {
    for (int i = 0; i < report::kBertComboCount; ++i) model.combos[i].selected = kBertComboResets[i];
    // Must follow the loop above, because the entry depends on the channel just selected.
    model.destination = OtherChannelEntry(model, history);
    // Stored text that is no number reads as 0, and the clamp then brings it into the slider's
    // range.
    const int minutes = std::clamp(settings.value(Key(kBertUserTimeKey), kUserTimeDefault).toInt(),
                                   report::kUserTimeMin, report::kUserTimeMax);
    model.userTimeSlider = minutes;
    model.userTime = UserTimeText(minutes);
    model.userPattern =
        settings.value(Key(kBertUserPatternKey), kDefaultUserPattern).toString().left(kUserPatternLength).toStdString();
}

void StoreBertChoices(const report::BertPage& model, QSettings& settings) {
    // One key per list, numbered from 0. LoadBertPageSettings does not read these back.
    for (int i = 0; i < report::kBertComboCount; ++i)
        settings.setValue(Key(kBertComboKey + QString::number(i)), model.combos[i].selected);
    settings.setValue(Key(kBertUserTimeKey), model.userTimeSlider);
    settings.setValue(Key(kBertUserPatternKey), QString::fromStdString(model.userPattern));
}

}  // namespace lintor
