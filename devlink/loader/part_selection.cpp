// The loader job's choice of the parts of a .BI2 file to download.
#include <algorithm>
#include <cstring>
#include <string>

#include "devlink/loader/dravik_gen2.h"
#include "devlink/loader/kz_job.h"
#include "devlink/loader/part_identity.h"

namespace devlink::loader {

namespace {

constexpr std::uint8_t kC166PartId = 5;
constexpr std::int32_t kNormalSelection[] = {0, -1};
constexpr std::int32_t kResultUnset = -1;
constexpr std::int32_t kResultNothingToDo = 1;
constexpr std::size_t kMaxSupportedCount = 8;

// Any overwrite value other than 0 and -1 asks for the "overwrite all" choice in SelectParts.
bool NormalMode(std::int32_t overwrite) {
    return std::find(std::begin(kNormalSelection), std::end(kNormalSelection), overwrite) != std::end(kNormalSelection);
}

std::string Text(const PartDescriptor& d) { return std::string(d.IdText()); }

const PartDescriptor* FindOnDevice(const std::vector<PartDescriptor>& device, std::uint8_t id) {
    for (const PartDescriptor& d : device)
        if (d.Id() == id) return &d;
    return nullptr;
}

bool SameIdText(const PartDescriptor& a, const PartDescriptor& b) {
    // Compares the whole fixed-size field, so the bytes behind the end of the text count as well.
    return std::equal(a.bytes.begin() + PartDescriptor::kIdTextAt,
                      a.bytes.begin() + PartDescriptor::kIdTextAt + PartDescriptor::kIdTextSize,
                      b.bytes.begin() + PartDescriptor::kIdTextAt);
}

}  // namespace

// Fills file_.Selected() with indexes into file_.Parts() and returns 1 when there is something to
// download. Except for a null record, a 0 comes with the reason in refusal_. The old selection is
// dropped first, so a refused call leaves none behind.
int CKZJob::SelectParts(TransferRecord* record) {
    std::vector<std::size_t>& selected = file_.Selected();
    selected.clear();
    if (record == nullptr) return 0;
    record->result = kResultUnset;
    const std::vector<Bi2Part> parts = file_.Parts();
    auto* gen2 = dynamic_cast<CKZDravikGen2Type*>(device_.load());
    // Any other device type gets a single part, the first with id 5; no versions are compared.
    if (gen2 == nullptr) {
        for (std::size_t i = 0; i < parts.size(); ++i) {
            if (parts[i].descriptor.Id() != kC166PartId) continue;
            selected.push_back(i);
            return 1;
        }
        // With present given as 0 the reason is NoPartNeeded, whatever the file holds.
        return NothingSelected(parts.size(), 0);
    }
    const std::vector<PartDescriptor> device = gen2->Parts();
    // Branches off before record->overwrite is looked at, so that setting has no effect on the
    // older generation's choice.
    if (profile_.generation == BootGeneration::Older) return SelectOlderParts(parts, device);
    std::size_t present = 0;  // parts the device has, the same or newer
    if (NormalMode(record->overwrite)) {
        SelectLog("Select parts for downloading%s:\n", "");
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const PartDescriptor& file = parts[i].descriptor;
            SelectLog("BI2-File part: [ ID:%.2d, '%s'] - ", file.Id(), Text(file).c_str());
            PartIdentity fileId;
            if (ParsePartIdString(&fileId, Text(file).c_str()) == 0) {
                SelectLog("<Part in BI2 file contains bad DravikIdStr '%s'. will NOT be downloaded>\n",
                          Text(file).c_str());
                // One unreadable id text in the file ends the whole choice, including parts
                // already selected. An unreadable text on the device, further down, only gets that
                // part replaced.
                selected.clear();
                refusal_ = DownloadRefusal::BadPartId;
                return 0;
            }
            const PartDescriptor* on = FindOnDevice(device, file.Id());
            if (on == nullptr) {
                SelectLog("<on device not found. will be downloaded>\n");
                selected.push_back(i);
                continue;
            }
            if (SameIdText(file, *on)) {
                SelectLog("<On device found exact same version. will NOT be downloaded>\n");
                ++present;
                continue;
            }
            PartIdentity deviceId;
            if (ParsePartIdString(&deviceId, Text(*on).c_str()) == 0) {
                SelectLog("<Part on device contains bad DravikIdStr '%s'.<update it>\n", Text(*on).c_str());
                selected.push_back(i);
                continue;
            }
            // Without the flag an older file version replaces a newer one. With it, device 1.0.2
            // (key 65538) keeps out file 1.0.1 (65537). Equal keys with different id texts still
            // lead to a download.
            if ((file.Flags() & PartDescriptor::kKeepNewer) != 0 && VersionKey(deviceId) > VersionKey(fileId)) {
                SelectLog("Dravik part: [ ID:%.2d, V%d.%.2d.%.4d] <Overloadind with older version is not "
                          "recomended. will NOT be downloaded>\n",
                          on->Id(), deviceId.major, deviceId.minor, deviceId.build);
                ++present;
                continue;
            }
            selected.push_back(i);
            SelectLog("Dravik part: [ ID:%.2d, V%d.%.2d.%.4d] <update it>\n", on->Id(), deviceId.major,
                      deviceId.minor, deviceId.build);
        }
        // Must come before the test for an empty selection, because it can remove the last
        // selected part.
        CheckSupportedParts();
        if (!selected.empty()) return 1;
        record->result = kResultNothingToDo;
        return NothingSelected(parts.size(), present);
    }
    // Here a part without the keep-newer flag is taken unseen. One with the flag is taken when the
    // device lacks it, has an unreadable id text for it or has a lower version; an equal version
    // is not sent again. record->result stays -1 in this mode, even when nothing is selected.
    SelectLog("Select parts for downloading%s:\n", "(Overwrite all)");
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const PartDescriptor& file = parts[i].descriptor;
        if ((file.Flags() & PartDescriptor::kKeepNewer) == 0) {
            selected.push_back(i);
            continue;
        }
        PartIdentity fileId;
        if (ParsePartIdString(&fileId, Text(file).c_str()) == 0) {
            selected.clear();
            refusal_ = DownloadRefusal::BadPartId;
            return 0;
        }
        bool found = false;
        const std::size_t before = selected.size();
        for (const PartDescriptor& on : device) {
            if (on.Id() != file.Id()) continue;
            found = true;
            PartIdentity deviceId;
            if (ParsePartIdString(&deviceId, Text(on).c_str()) == 0 || VersionKey(deviceId) < VersionKey(fileId))
                selected.push_back(i);
        }
        if (!found) {
            SelectLog("<on device not found. will be downloaded>\n");
            selected.push_back(i);
        } else if (selected.size() == before) {
            ++present;
        }
    }
    if (!selected.empty()) CheckSupportedParts();
    // Tested again, since the check above may have emptied the selection.
    return selected.empty() ? NothingSelected(parts.size(), present) : 1;
}

int CKZJob::NothingSelected(std::size_t parts, std::size_t present) {
    // NothingNew needs every part of the file to be on the device already: 2 of 2 present gives
    // it, while 1 of 2 present, with the other excluded as unsupported, gives NoPartNeeded. So
    // does a file without parts.
    refusal_ = parts != 0 && present == parts ? DownloadRefusal::NothingNew : DownloadRefusal::NoPartNeeded;
    return 0;
}

// Takes out of the selection the parts whose id is not in the device's list of supported ones. The
// caller has to look afterwards whether anything is left.
void CKZJob::CheckSupportedParts() {
    std::vector<std::size_t>& selected = file_.Selected();
    auto* gen2 = dynamic_cast<CKZDravikGen2Type*>(device_.load());
    const std::optional<std::vector<std::uint8_t>> supported =
        gen2 != nullptr ? gen2->SupportedParts() : std::nullopt;
    if (!selected.empty() && !supported) {
        SelectLog("Check supported parts: all parts are supported (required info not found)\n");
        return;
    }
    if (!selected.empty()) {
        std::string list;
        for (std::uint8_t id : *supported) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%.2X", id);
            if (!list.empty()) list += ", ";
            list += hex;
        }
        SelectLog("Check supported parts[supported %d part(s): %s]:\n", static_cast<int>(supported->size()),
                  list.c_str());
    }
    // A missing list, an empty one or one of more than 8 ids restricts nothing; the selection
    // stays as it is.
    if (!supported || supported->empty() || supported->size() > kMaxSupportedCount) return;
    const std::vector<Bi2Part> parts = file_.Parts();
    // Runs backwards because erasing entry k moves only the entries behind it, which are already
    // checked. The test before the decrement also ends the loop for an empty selection.
    for (std::size_t k = selected.size(); k-- > 0;) {
        const std::size_t index = selected[k];
        const std::uint8_t id = parts[index].descriptor.Id();
        if (std::find(supported->begin(), supported->end(), id) != supported->end()) continue;
        SelectLog("PART_ID [%X] is by device not supported(exclude it)\n", static_cast<unsigned>(index));
        selected.erase(selected.begin() + static_cast<std::ptrdiff_t>(k));
    }
}

}  // namespace devlink::loader
