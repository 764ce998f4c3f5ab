#pragma once
// The services page's tick-box rules: the defaults, the enables by the
// line's layer 2 protocol, and the clearing of the result cells. Plain
// functions over the page model so they are tested without widgets.
#include <array>
#include <string>

#include "common/defaults.h"
#include "lintor/pages/report_model.h"

namespace lintor {

// The marker letters of a defaults item are those of common/defaults.h.

inline constexpr int kMsnRow = 0;                 // Check3(0), the row 16 of the run
inline constexpr int kOutgoingCallBarringRow = 23;  // Check3(23), never tested
inline constexpr const char* kMsnCaptionPointToPoint = "D.D.I. --------------------------------";
inline constexpr const char* kMsnCaptionMultipoint = "M.S.N. --------------------------------";
inline constexpr const char* kMsnCaptionUnknown = "M.S.N. / D.D.I. -----------------------";

// The 40 boxes in run order: bearer, tele, supplementary.
using ServiceFlags = std::array<bool, kServiceCount>;

struct ServiceEnables {
    ServiceFlags enabled{};
    std::string msnCaption;  // SupLabel1(16)
};

// The tick box of run index k (0..39) on the page.
report::ServiceRow& ServiceRowAt(report::ServicesPage& page, int k);
const report::ServiceRow& ServiceRowAt(const report::ServicesPage& page, int k);

// The leading number of a defaults item, 0 when it has none.
int ServiceDefaultValue(const std::string& item);

// Ticks the boxes from the defaults items (setservicedefaults without the enables).
void SetServiceDefaults(const std::array<std::string, kServiceCount>& items, report::ServicesPage& page);

// setserviceenables: which boxes may be ticked on a line with this layer 2
// protocol; every box that may not is unticked.
ServiceEnables ApplyServiceEnables(const std::string& layer2Protocol,
                                   const std::array<std::string, kServiceCount>& items, report::ServicesPage& page);

// clearservice: empties the result cell of every ticked row, or of all 40
// rows and both received-digit labels when `all` is set.
void ClearService(report::ServicesPage& page, bool all);

}  // namespace lintor
