// The older generation's choice of the parts of a container: by the
// versions in the descriptors' own fields, without logs.
#include "devlink/loader/dravik_gen2.h"
#include "devlink/loader/kz_job.h"
#include "devlink/loader/old_part_descriptor.h"

namespace devlink::loader {

int CKZJob::SelectOlderParts(const std::vector<Bi2Part>& parts, const std::vector<PartDescriptor>& device) {
    std::vector<std::size_t>& selected = file_.Selected();
    std::size_t present = 0;  // parts the device has, the same or newer
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PartDescriptor& file = parts[i].descriptor;
        const PartDescriptor* on = nullptr;
        for (const PartDescriptor& d : device)
            if (d.Id() == file.Id()) {
                on = &d;
                break;
            }
        if (on == nullptr) {
            selected.push_back(i);
            continue;
        }
        const std::uint32_t fileKey = VersionKey(old_part::Version(file));
        const std::uint32_t deviceKey = VersionKey(old_part::Version(*on));
        const bool keepNewer = (old_part::Options(file) & old_part::kKeepNewer) != 0;
        if (fileKey != deviceKey && (!keepNewer || deviceKey < fileKey))
            selected.push_back(i);
        else
            ++present;
    }
    return selected.empty() ? NothingSelected(parts.size(), present) : 1;
}

}  // namespace devlink::loader
