#pragma once
// A page run that a lost link, New or Exit ends before its last step: the
// cells it did not finish show the cross with the reason, so the pages can
// never be saved as a clean test.
#include <string>

#include "lintor/pages/report_model.h"

namespace lintor {

inline constexpr const char* kCutShortByLostLink = "Not finished : the connection to Lintor was lost";
inline constexpr const char* kCutShortByUser = "Not finished : the test was stopped before its end";
// A saved report keeps a bit error test's crosses but not why it ended.
inline constexpr const char* kCutShortInReport = "Not finished : the test did not reach its end";

// The cells of `page` (1 line test, 2 services, 3 bit error test) that the
// run left untested get the cross with `cause` as tag; on page 3 the bit
// error test itself did not end, so all seven results are crossed.
void MarkUnfinished(report::ReportPages& pages, int page, const std::string& cause);

}  // namespace lintor
