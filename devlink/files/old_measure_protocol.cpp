/*
 * Takes a measurement protocol in two parts, keeps each in its own fixed buffer and records where
 * the blocks of a version 4 protocol lie in them. AddFirstBlock has to come before AddSecondBlock,
 * which state_ enforces; ParseFile feeds the data of a file through the same two calls. GetBlock
 * returns views into the buffers by way of kept_, so buffers and kept_ are cleared together.
 * Serialize writes both buffers at full length, however short the parts were.
 */
#include "devlink/files/old_measure_protocol.h"

#include <algorithm>

#include "devlink/files/posix_file.h"

namespace devlink::old_build {
namespace {

constexpr int kFixedLastVersion = kBlockMeasureVersion - 1;  // versions 2 and 3 are not split into blocks

// Versions 2 and 3: where the byte that opens the saved second block comes from.
constexpr std::size_t kCarryFirstCountAt = 77;   // n
constexpr std::size_t kCarrySecondCountAt = 78;  // m at 78 + 2n
constexpr std::size_t kCarryBase = 121;          // the byte at 121 + 2n + 2m

// The old identity block: id, transfer identity, sequence number, number of blocks.
constexpr std::size_t kIdentityBlockCount = 3;

constexpr std::uint8_t kCallForwardingTestId = 11;  // MP_CF_TEST_TYPE
constexpr std::uint8_t kCallForwardingListId = 14;  // CF_I_FILD_TYPE
constexpr std::size_t kCallForwardingListCount = 1;
constexpr std::uint8_t kCallForwardingListMax = 10;

}  // namespace

CMeasureProtocol::CMeasureProtocol(const Profile& profile, Notifier* notifier)
    : profile_(profile), notifier_(notifier) {
    Reset();
}

Notifier& CMeasureProtocol::Notify() const { return notifier_ != nullptr ? *notifier_ : CurrentNotifier(); }

void CMeasureProtocol::Beep(std::string_view why) const { Notify().Beep(why); }

void CMeasureProtocol::ClearBlocks() {
    buffer1_.fill(0);
    buffer2_.fill(0);
    firstLength_ = 0;
    kept_.fill({});
}

void CMeasureProtocol::Reset() {
    ClearBlocks();
    header1_ = HeaderBlock{};
    state_ = kEmpty;
}

int CMeasureProtocol::SetHeaderStrings(std::string_view text1, std::string_view text2, std::string_view text3,
                                       std::string_view text4) {
    header2_ = MakeHeaderBlock(text1, text2, text3, text4);
    return 1;
}

int CMeasureProtocol::AddFirstBlock(std::span<const std::uint8_t> data) {
    if (data.data() == nullptr || data.size() < kMeasureVersionHeadSize || data.size() > kBlockSize) {
        Beep("measurement block of a bad length");
        return 0;
    }
    // A part of a bad length has returned above, so it leaves the earlier protocol untouched.
    ClearBlocks();
    std::copy(data.begin(), data.end(), buffer1_.begin());
    // Set before Version is called, which gives -1 while this length is 0.
    firstLength_ = data.size();
    const int version = Version();
    if (!IsSupportedMeasureVersion(version)) {
        state_ = kFirstBlockTaken;  // kept unparsed and saved like any other
        return 1;
    }
    // The walk starts after the version head and has to keep at least one block. Versions 2 and 3
    // only need the minimum length.
    const bool taken = version == kBlockMeasureVersion
                           ? SplitBlocks(1, kMeasureVersionHeadSize, data.size() - kMeasureVersionHeadSize) != 0
                           : data.size() >= kMinFixedFirstPart;
    if (!taken) {
        // This empties the header blocks too, and the empty state makes AddSecondBlock refuse a
        // part that follows.
        Reset();
        return 0;
    }
    state_ = kFirstBlockTaken;
    return 1;
}

int CMeasureProtocol::AddSecondBlock(std::span<const std::uint8_t> data) {
    if (state_ != kFirstBlockTaken && state_ != kSecondBlockTaking) return 0;
    if (data.data() == nullptr || data.empty()) {
        Beep("empty measurement block");
        return 0;
    }
    // Set before the size check, so after an oversized part another second part may still be
    // given.
    state_ = kSecondBlockTaking;
    if (firstLength_ == 0 || data.size() > kBlockSize) return 0;

    buffer2_.fill(0);
    std::copy(data.begin(), data.end(), buffer2_.begin());
    const int version = Version();
    if (version >= kBlockMeasureVersion) {
        // The result is not used: the second part completes the protocol even when none of its
        // blocks is kept.
        SplitBlocks(2, 0, data.size());
    } else if (version >= kFirstMeasureVersion && version <= kFixedLastVersion) {
        CarryOverByte();
    }
    state_ = kComplete;
    return 1;
}

// Runs after the second part is copied, because it overwrites that part's first byte. With n = 2,
// m is read at 82; with m = 3 the byte then comes from 121 + 4 + 6 = 131. The position of m is at
// most 78 + 510 = 588, but the last index can reach 1,141, hence its check.
void CMeasureProtocol::CarryOverByte() {
    const std::size_t n = buffer1_[kCarryFirstCountAt];
    const std::size_t m = buffer1_[kCarrySecondCountAt + 2 * n];
    const std::size_t index = kCarryBase + 2 * n + 2 * m;
    if (index < buffer1_.size()) buffer2_[0] = buffer1_[index];
}

// The first identity block has no predecessor and passes. The addition is done in int, so no block
// can follow sequence number 255.
bool CMeasureProtocol::IdentityInSequence(std::span<const std::uint8_t> block) const {
    const std::span<const std::uint8_t> last = GetBlock(kIdentityBlockId);
    if (last.empty()) return true;
    return block[kIdentityTransfer] == last[kIdentityTransfer] &&
           block[kIdentitySequence] == last[kIdentitySequence] + 1 &&
           block[kIdentityBlockCount] == last[kIdentityBlockCount];
}

int CMeasureProtocol::SplitBlocks(int buffer, std::size_t start, std::size_t length) {
    const Buffer& bytes = BufferOf(buffer);
    int found = 0;
    std::size_t sum = 0;
    std::size_t at = start;
    while (sum < length && bytes[at] != kEndOfBlocksId) {
        const std::uint8_t id = bytes[at];
        if (id >= profile_.measureBlockIds || kBlockTypes[id].keep == BlockKeep::None) {
            Beep("unknown measurement block id");
            break;
        }
        const std::size_t size = kBlockTypes[id].size;
        // Added up before the block is kept, so a kept offset has the full table size inside the
        // part. With a length of 10, blocks of 6 and 5 bytes bring the sum to 11 and the second is
        // dropped.
        sum += size;
        if (sum > length) {
            Beep("measurement block runs past its block");
            break;
        }
        // Checked before the block is recorded, since the comparison needs the previous identity
        // block in kept_.
        if (id == kIdentityBlockId && !IdentityInSequence(std::span(bytes).subspan(at, size))) {
            Beep("identity block out of sequence");
            return 0;
        }
        // A type marked Last takes the newest block; other types stay with their first one, and a
        // repeat does not count as found.
        if (kBlockTypes[id].keep == BlockKeep::Last || kept_[id].buffer == 0) {
            kept_[id] = {buffer, at};
            ++found;
        }
        at += size;
    }
    ApplyCallForwardingRule();
    return found > 0 ? 1 : 0;
}

void CMeasureProtocol::ApplyCallForwardingRule() {
    const std::span<const std::uint8_t> identity = GetBlock(kIdentityBlockId);
    // While the transfer has blocks to come, the list is not judged, as the test block may still
    // arrive. Without an identity block the rule applies at once.
    if (!identity.empty() && identity[kIdentitySequence] != identity[kIdentityBlockCount]) return;
    const std::span<const std::uint8_t> list = GetBlock(kCallForwardingListId);
    if (list.empty()) return;
    // A list of 10 entries stays, one of 11 goes. Only the reference is dropped; the bytes remain
    // in the buffer and are saved.
    if (GetBlock(kCallForwardingTestId).empty() || list[kCallForwardingListCount] > kCallForwardingListMax)
        kept_[kCallForwardingListId] = {};
}

int CMeasureProtocol::ParseFile(std::span<const std::uint8_t> image) {
    const std::size_t size = image.size();
    if (size == 0 || size > kFileSize) return 0;
    ClearBlocks();
    if (size < kHeaderBlockSize) return 0;
    ReadHeaderBlock(image, 0, header1_);
    // A file of 160 to 319 bytes fails here with the first header block already replaced.
    if (size < kFileHeaderSize) return 0;
    ReadHeaderBlock(image, kHeaderBlockSize, header2_);
    const std::span<const std::uint8_t> data = image.subspan(kFileHeaderSize);
    if (data.empty()) return 1;  // headers only: no version byte to read

    const int version = data[0];
    if (version == kFirstMeasureVersion && size <= kMaxVersion2File) {
        // Succeeds only when the split leaves no bytes over.
        const std::size_t remaining = SplitVersion2Data(
            data, [&](auto part) { AddFirstBlock(part); }, [&](auto part) { AddSecondBlock(part); });
        return remaining == 0 ? 1 : 0;
    }
    if (!IsSupportedMeasureVersion(version)) {
        Notify().ShowMessage("This protocol type is not supported!", BoxIcon::Warning);
        return 0;  // data follows the headers
    }
    // Buffers are saved whole, so the file has one or two full ones: 1,344 or 2,368 bytes. A
    // length in between gives 0, although the first buffer has already been passed on.
    if (data.size() < kBlockSize) return 0;
    AddFirstBlock(data.first(kBlockSize));
    if (data.size() >= 2 * kBlockSize) {
        AddSecondBlock(data.subspan(kBlockSize, kBlockSize));
        return size == kFileSize ? 1 : 0;
    }
    return data.size() == kBlockSize ? 1 : 0;
}

int CMeasureProtocol::Load(const std::string& path) {
    // The name changes even when reading fails; the protocol and headers are reset only after a
    // successful read.
    fileName_ = path;
    const auto image = files::ReadWholeFile(path, kFileSize);
    if (!image || image->empty()) return 0;
    Reset();
    return ParseFile(*image);
}

int CMeasureProtocol::Serialize(std::span<std::uint8_t> buffer) const {
    if (buffer.data() == nullptr || buffer.size() < kFileSize) return 0;
    WriteHeaderBlock(buffer, 0, header1_);
    WriteHeaderBlock(buffer, kHeaderBlockSize, header2_);
    std::copy(buffer1_.begin(), buffer1_.end(), buffer.begin() + kFileHeaderSize);
    std::copy(buffer2_.begin(), buffer2_.end(), buffer.begin() + kFileHeaderSize + kBlockSize);
    return 1;
}

int CMeasureProtocol::Save(const std::string& path) const {
    std::array<std::uint8_t, kFileSize> image{};
    // The image has exactly the size Serialize asks for, so its result needs no check.
    Serialize(image);
    return files::WriteWholeFile(path, image) ? 1 : 0;
}

std::span<const std::uint8_t> CMeasureProtocol::GetBlock(int id) const {
    if (id < 0 || id >= profile_.measureBlockIds || id >= kBlockTypeCount) return {};
    const BlockRef ref = kept_[id];
    if (ref.buffer == 0) return {};
    // The view points into the object's own buffer, so Reset or a new first part changes the bytes
    // under it.
    return std::span<const std::uint8_t>(BufferOf(ref.buffer)).subspan(ref.offset, kBlockTypes[id].size);
}

}  // namespace devlink::old_build
