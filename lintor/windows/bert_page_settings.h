#pragma once
// The bit error page's choices as the start sets them in the page's model:
// the fixed choices, then the time and pattern the user left. It touches no
// widget, so the page itself can be built later without changing the model;
// the page stores the choices back when it is built.
#include <QSettings>
#include <string>

#include "lintor/pages/report_model.h"
#include "lintor/runs/number_history.h"

namespace lintor {

inline constexpr int kUserPatternLength = 16;
inline constexpr int kUserTimeDefault = 30;
inline constexpr const char* kDefaultUserPattern = "0000000100000000";
inline constexpr const char* kBertComboKey = "Bert combo ";
inline constexpr const char* kBertUserTimeKey = "Bert User Time Value";
inline constexpr const char* kBertUserPatternKey = "Bert User Pattern";

// "hh:mm" of a number of minutes.
std::string UserTimeText(int minutes);

// The destination that names the number of the channel not tested: the B2
// number while B1 is chosen, else the B1 number.
std::string OtherChannelEntry(const report::BertPage& model, const NumberHistory& history);

// The user's destination number, as stored.
std::string StoredBertUserNumber(const QSettings& settings);

// Sets the page's choices as the start does; writes nothing.
void LoadBertPageSettings(report::BertPage& model, const NumberHistory& history, const QSettings& settings);

// Stores the choices (each list's choice, the time and the pattern).
void StoreBertChoices(const report::BertPage& model, QSettings& settings);

}  // namespace lintor
