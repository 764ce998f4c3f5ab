/*
 * Maps one run index onto the three row lists of the services page and applies the tick-box rules
 * through it. Defaults tick the boxes first, then the enables untick those that the line's
 * protocol bars, so the two must run in that order.
 */
#include "lintor/runs/services_rules.h"

#include <cctype>

namespace lintor {

// Takes off the length of each list in turn: index 16 gives supplementary[0] and 39 gives
// supplementary[23]. The range is not checked here.
report::ServiceRow& ServiceRowAt(report::ServicesPage& page, int k) {
    if (k < kBearerServiceCount) return page.bearer[k];
    k -= kBearerServiceCount;
    if (k < kTeleserviceCount) return page.tele[k];
    return page.supplementary[k - kTeleserviceCount];
}

const report::ServiceRow& ServiceRowAt(const report::ServicesPage& page, int k) {
    return ServiceRowAt(const_cast<report::ServicesPage&>(page), k);
}

int ServiceDefaultValue(const std::string& item) {
    std::size_t i = 0;
    while (i < item.size() && item[i] == ' ') ++i;
    int value = 0;
    bool any = false;
    // Stopping once the value reaches 10000 rules out overflow: "123456" gives 12345, and no
    // result exceeds 99999.
    for (; i < item.size() && std::isdigit(static_cast<unsigned char>(item[i])) && value < 10000; ++i) {
        value = value * 10 + (item[i] - '0');
        any = true;
    }
    return any ? value : 0;
}

void SetServiceDefaults(const std::array<std::string, kServiceCount>& items, report::ServicesPage& page) {
    for (int k = 0; k < kServiceCount; ++k) ServiceRowAt(page, k).checked = ServiceDefaultValue(items[k]) != 0;
}

ServiceEnables ApplyServiceEnables(const std::string& layer2Protocol,
                                   const std::array<std::string, kServiceCount>& items, report::ServicesPage& page) {
    ServiceEnables result;
    const char* barring = kMarkerBarsUnknownLine;
    if (layer2Protocol == report::kProtocolPointToPoint) {
        result.msnCaption = kMsnCaptionPointToPoint;
        barring = kMarkerBarsPointToPoint;
    } else if (layer2Protocol == report::kProtocolMultipoint) {
        result.msnCaption = kMsnCaptionMultipoint;
        barring = kMarkerBarsMultipoint;
    } else {
        result.msnCaption = kMsnCaptionUnknown;
    }
    for (int k = 0; k < kServiceCount; ++k) result.enabled[k] = items[k].find(barring) == std::string::npos;
    const int firstSupplementary = kBearerServiceCount + kTeleserviceCount;
    if (barring == kMarkerBarsUnknownLine) result.enabled[firstSupplementary + kMsnRow] = false;
    result.enabled[firstSupplementary + kOutgoingCallBarringRow] = false;
    // Runs after the two overrides above, so their rows are unticked too. Nothing is ticked here.
    for (int k = 0; k < kServiceCount; ++k)
        if (!result.enabled[k]) ServiceRowAt(page, k).checked = false;
    return result;
}

void ClearService(report::ServicesPage& page, bool all) {
    for (int k = 0; k < kServiceCount; ++k) {
        auto& row = ServiceRowAt(page, k);
        // Without all, an unticked row keeps its earlier result.
        if (all || row.checked) row.cell = {};
    }
    if (all) {
        page.receivedDigits.clear();
        page.subAddressReceived.clear();
    }
}

}  // namespace lintor
