/*
 * Adapts the PowerPC device loader to boot loaders whose single version record already lists the
 * parts. Detection calls the C166 base's steps directly, passing over the version-two request of
 * the class between. ParseVersion then stores the record and fills parts_ from it. For a download,
 * part_ and partLength_ feed the start-up block, and the option flags in part_ decide the flash
 * copy and the settle wait.
 */
#include "devlink/loader/dravik_gen2_old.h"

#include <algorithm>

#include "devlink/loader/old_part_descriptor.h"
#include "platform/byte_order.h"

namespace devlink::loader {

namespace vr = version_record;

namespace {

constexpr std::size_t kPartCountAt = 115, kPartsAt = 116;
constexpr std::size_t kWholeEntries = (vr::kSize - kPartsAt) / old_part::kSize;  // 10
constexpr std::size_t kHeadBlockSize = 2048;
// The start-up block: byte 0, then the 13-byte descriptor, then the part's length.
constexpr std::size_t kStartUpDescriptorAt = 1;
// 1 + 13 = 14, so the four length bytes take 14 to 17 and the content is 18 bytes long.
constexpr std::size_t kStartUpLengthAt = kStartUpDescriptorAt + old_part::kSize;

}  // namespace

CKZDravikGen2OldType::CKZDravikGen2OldType(CKZEventClient& sink, platform::Clock& clock, const LoaderProfile& profile)
    : CKZDravikGen2Type(sink, clock, profile) {}

// Stopped here, while this class's overrides still exist; in the base destructor a timer callback
// would no longer reach them.
CKZDravikGen2OldType::~CKZDravikGen2OldType() { StopTimerThread(); }

int CKZDravikGen2OldType::DetectDevice() { return CKZDravik166Type::DetectDevice(); }

int CKZDravikGen2OldType::OnDetectState(std::int32_t code) { return CKZDravik166Type::OnDetectState(code); }

void CKZDravikGen2OldType::DefaultVersionRecord() {
    version_.assign(vr::kDefaultSize, 0);
    platform::PutU16(version_, vr::kStructureAt, vr::kStructurePowerPc);
    platform::PutU16(version_, vr::kBlockSizeAt, vr::kDefaultBlockSize);
}

// Returns 0 only for a record that is not intact, and then changes nothing. An intact record of
// another structure gives 1 with the default record in its place.
int CKZDravikGen2OldType::ParseVersion(std::size_t n, const std::uint8_t* data) {
    if (!VersionIntact(n, data)) return 0;
    const std::uint16_t structure = platform::GetU16(std::span(data, n), vr::kStructureAt);
    if (structure == vr::kStructurePowerPc) {
        // Stored first, because TakePartList reads version_ and not data.
        StoreRecord(data, n);
        TakeFileName();
        TakePartList();
        return 1;
    }
    if (structure != vr::kStructureNone && structure != vr::kStructureBlank)
        LogF(kLogDetect, "<!>Unsupported version structure type [%X]. Use default\n", structure);
    // Clears what an earlier PowerPC record left, so its file name and parts are not taken for
    // this device's.
    fileName_.clear();
    parts_.clear();
    DefaultVersionRecord();
    return 1;
}

void CKZDravikGen2OldType::TakePartList() {
    const std::size_t count = version_[kPartCountAt];
    if (count > kPartListRoom)
        LogF(kLogDetect, "<!>Boundary overflov reserve more memory for Gen2_PART_INFO_TYPE.\n");
    // Only entries that lie wholly within the record.
    parts_.assign(std::min(count, kWholeEntries), PartDescriptor{});
    // Entry i starts at 116 + 13 * i, so the tenth covers bytes 233 to 245. A count of 20 is
    // logged and still gives 10 entries.
    for (std::size_t i = 0; i < parts_.size(); ++i)
        parts_[i] = PartDescriptor::FromBytes(std::span(version_).subspan(kPartsAt + i * old_part::kSize, old_part::kSize));
}

int CKZDravikGen2OldType::DownloadCode(TransferRecord* record) {
    std::lock_guard guard(lock_);
    if (record == nullptr) return 0;
    // Id 0 or 0xFF stands for no chosen part. The default descriptor is then written into the
    // caller's own record, before the base class reads it.
    const std::uint8_t id = record->part[PartDescriptor::kIdAt];
    if (id == 0 || id == 0xFF) {
        const PartDescriptor d = old_part::Default();
        std::copy(d.bytes.begin(), d.bytes.end(), record->part);
    }
    return CKZDravikGen2Type::DownloadCode(record);
}

void CKZDravikGen2OldType::BuildStartUpBlock() {
    std::uint8_t content[kStartUpLengthAt + sizeof(std::uint32_t)] = {};
    std::copy_n(part_.bytes.begin(), old_part::kSize, content + kStartUpDescriptorAt);
    platform::PutU32(content, kStartUpLengthAt, partLength_);
    BuildHeadBlock(content, sizeof content);
    static_assert(sizeof content <= kHeadBlockSize);
    const PartIdentity v = old_part::Version(part_);
    LogF(kLogDownload, "\tSend download startup part[ID:%.2X: V%d%.4d%.4d (Signals:%.2X/%.2X) ]\n", part_.Id(),
         v.minor, v.major, v.build, part_.ReadCommand(), part_.WriteCommand());
}

int CKZDravikGen2OldType::HasFlashCopyOption() const { return (old_part::Options(part_) & old_part::kFlashCopy) != 0; }

std::int32_t CKZDravikGen2OldType::SettleDelay() const {
    const bool settle = (old_part::Options(part_) & old_part::kSettleAfterLast) != 0;
    return static_cast<std::int32_t>(settle ? profile_.settleLongMs : profile_.settleMs);
}

}  // namespace devlink::loader
