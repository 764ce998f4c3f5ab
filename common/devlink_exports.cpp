/*
 * Joins both programs' export tables into one list of names, Lintor's first.
 */
#include "common/devlink_exports.h"

#include <algorithm>
#include <string_view>

namespace lintor {

std::vector<const char*> EveryCalledExport() {
    std::vector<const char*> names = ExportNames(kLintorExports);
    for (const char* name : ExportNames(kFirmwareExports)) {
        // Compares the text, not the pointers: SetNoticeCallback stands in both tables and must be
        // listed once.
        const bool listed = std::any_of(names.begin(), names.end(),
                                        [name](const char* other) { return std::string_view(name) == other; });
        if (!listed) names.push_back(name);
    }
    return names;
}

}  // namespace lintor
