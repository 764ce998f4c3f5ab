#pragma once
// The test pages by number, as the main window counts them: the page a run
// shows, the page host's place, and the slots of PagePassed and PageRunFlags
// (slot 0 stays unused).
#include "lintor/pages/report_model.h"

namespace lintor {

inline constexpr int kLinePage = 1;
inline constexpr int kServicesPage = 2;
inline constexpr int kBertPage = 3;

// The last page: Next saves the results there, LoadPage stops there, and an
// automatic test ends with it. A page added after it becomes the last page.
inline constexpr int kLastPage = kBertPage;
static_assert(kLastPage + 1 == report::kPageRunFlagCount, "each page has its slot of the page-run flags");

}  // namespace lintor
