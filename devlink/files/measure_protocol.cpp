/*
 * Collects a measurement protocol from chunks or from a file image, finds the blocks in version 4
 * data and writes the whole back as a file. AddFirstChunk clears the old data and must come before
 * AddChunk; state_ decides whether a further chunk is taken. Both pass version 4 bytes to
 * SplitBlocks, which records where each kept block lies, and the getters turn those records into
 * views of the chunk bytes. dataLength_ counts the bytes that belong in the file after the
 * headers, and cutMark_ holds its value at the end of the previous chunk.
 */
#include "devlink/files/measure_protocol.h"

#include <algorithm>
#include <cstdio>

#include "platform/byte_order.h"
#include "devlink/files/posix_file.h"

namespace devlink {

namespace {

constexpr std::size_t kMaxChunk = 0xFFFF;    // kept lengths are 16-bit

constexpr int kIdentityUntilSecond = 2;  // more, unless this is sequence 2
constexpr int kIdentitySecondSequence = 2;

}  // namespace

CMeasureProtocol::CMeasureProtocol(const Profile& profile, Notifier* notifier)
    : profile_(profile), notifier_(notifier) {
    Reset();
}

Notifier& CMeasureProtocol::Notify() const { return notifier_ != nullptr ? *notifier_ : CurrentNotifier(); }

void CMeasureProtocol::Beep(std::string_view why) const { Notify().Beep(why); }

// header2_ and fileName_ stay as they are; Load relies on this, as it sets fileName_ before the
// reset.
void CMeasureProtocol::Reset() {
    ClearProtocol();
    header1_ = HeaderBlock{};
    state_ = kEmpty;
}

// The block references index chunks_, so they have to be cleared together with it. The headers are
// left alone because ParseFile reads them before AddFirstChunk calls this.
void CMeasureProtocol::ClearProtocol() {
    chunks_.clear();
    kept_.fill({});
    hops_.fill({});
    statistics_.fill({});
    statistics02_.fill({});
    hopCount_ = 0;
    statisticCount_ = 0;
    dataLength_ = 0;
    cutMark_ = 0;
}

int CMeasureProtocol::SetHeaderStrings(std::string_view text1, std::string_view text2, std::string_view text3,
                                       std::string_view text4) {
    header2_ = MakeHeaderBlock(text1, text2, text3, text4);
    return 1;
}

int CMeasureProtocol::AddFirstChunk(std::span<const std::uint8_t> data) {
    if (data.data() == nullptr || data.size() < kMeasureVersionHeadSize || data.size() > kMaxChunk) {
        // A refused first chunk leaves the earlier protocol's data in place, but kFinished makes
        // AddChunk turn down what follows.
        state_ = kFinished;
        return 0;
    }
    ClearProtocol();  // a first chunk starts a protocol; no chunk of an earlier one may stay
    chunks_.push_back({std::vector<std::uint8_t>(data.begin(), data.end()), 0});
    // Starts with the four head bytes; SplitBlocks adds the size of each block it accepts.
    dataLength_ = kMeasureVersionHeadSize;
    state_ = kFirstChunkTaken;
    const int version = data[0];
    const auto length = static_cast<std::uint16_t>(data.size());

    if (!IsSupportedMeasureVersion(version)) {
        char text[160];
        std::snprintf(text, sizeof text, "Unsupported protocol version %d!\nPlease download the new program version from %.*s.",
                      version, static_cast<int>(kUpdateAddress.size()), kUpdateAddress.data());
        Notify().ShowMessage(text, BoxIcon::None);
        state_ = kUnsupportedVersion;
        chunks_.front().kept = length;
        return 0;
    }
    if (version != kBlockMeasureVersion) {
        // Versions 2 and 3 have no blocks to check, so length is the only test: 86 bytes reset the
        // object, 87 are taken whole.
        if (data.size() < kMinFixedFirstPart) {
            Reset();
            return 0;
        }
        dataLength_ = length;
        cutMark_ = length;
        chunks_.front().kept = length;
        return 1;
    }
    const int found = SplitBlocks(0, kMeasureVersionHeadSize, data.size() - kMeasureVersionHeadSize);
    // Filler after the last block is not kept: a 20-byte chunk with the head, one 4-byte identity
    // block and zeros keeps 4 + 4 = 8 bytes.
    chunks_.front().kept = static_cast<std::uint16_t>(dataLength_);
    cutMark_ = dataLength_;
    if (found == 0) {
        state_ = kFirstChunkWithoutBlock;
        return 0;
    }
    return 1;
}

int CMeasureProtocol::AddChunk(std::span<const std::uint8_t> data) {
    if (state_ != kFirstChunkWithoutBlock && state_ != kFirstChunkTaken && state_ != kMoreExpected) return 0;
    if (data.data() == nullptr || data.empty()) {
        Beep("empty measurement chunk");
        return 0;
    }
    state_ = kMoreExpected;
    // An oversized chunk is dropped with the state already at kMoreExpected, so another chunk can
    // still be added.
    if (chunks_.empty() || data.size() > kMaxFurtherChunk) return 0;

    chunks_.push_back({std::vector<std::uint8_t>(data.begin(), data.end()), 0});
    const int index = static_cast<int>(chunks_.size()) - 1;
    if (Version() != kBlockMeasureVersion) {
        dataLength_ += static_cast<std::uint32_t>(data.size());
        chunks_.back().kept = static_cast<std::uint16_t>(data.size());
    } else {
        SplitBlocks(index, 0, data.size());
        // What this chunk alone added: if dataLength_ goes from 8 to 12, kept is 4.
        chunks_.back().kept = static_cast<std::uint16_t>(dataLength_ - cutMark_);
    }
    cutMark_ = dataLength_;
    state_ = kFinished;
    return 1;
}

// Compares with the identity block kept last, so it must run before KeepBlock stores the new one.
// After transfer 7, sequence 1, only transfer 7, sequence 2 passes; the first identity block has
// nothing to match.
bool CMeasureProtocol::CheckIdentity(std::span<const std::uint8_t> block) {
    const std::span<const std::uint8_t> last = GetBlock(kIdentityBlockId);
    if (!last.empty() && (block[kIdentityTransfer] != last[kIdentityTransfer] ||
                          block[kIdentitySequence] != last[kIdentitySequence] + 1)) {
        Beep("identity block out of sequence");
        return false;
    }
    switch (block[kIdentityContinuation]) {
    case kIdentityLast: state_ = kFinished; return true;
    case kIdentityMore: state_ = kMoreExpected; return true;
    case kIdentityUntilSecond:
        state_ = block[kIdentitySequence] == kIdentitySecondSequence ? kFinished : kMoreExpected;
        return true;
    default: Beep("identity block with an unknown continuation code"); return false;
    }
}

bool CMeasureProtocol::KeepBlock(std::uint8_t id, BlockRef ref) {
    const BlockType& type = kBlockTypes[id];
    switch (type.keep) {
    case BlockKeep::HopList:
        if (hopCount_ >= kMaxTraceHops) return false;
        hops_[hopCount_++] = ref;
        return true;
    // Both ids draw positions from one count: a block 51 followed by a block 62 fills
    // statistics_[0] and statistics02_[1], and a fifth block of either id is refused.
    case BlockKeep::SharedList:
        if (statisticCount_ >= kMaxStatistics) return false;
        (id == kStatisticBlockId ? statistics_ : statistics02_)[statisticCount_++] = ref;
        return true;
    case BlockKeep::First:
        if (kept_[id].chunk >= 0) return false;
        kept_[id] = ref;
        return true;
    case BlockKeep::Last: kept_[id] = ref; return true;
    case BlockKeep::None: return false;
    }
    return false;
}

// Walks the blocks from start, stepping by the size each id fixes, until length is used up or a
// zero id follows. Returns 1 if at least one block was kept.
int CMeasureProtocol::SplitBlocks(int chunk, std::size_t start, std::size_t length) {
    if (chunks_.empty() || length == 0) return 0;
    const std::vector<std::uint8_t>& bytes = chunks_[chunk].bytes;
    if (bytes[start] == kEndOfBlocksId) return 0;

    int found = 0;
    std::size_t sum = 0;
    std::size_t at = start;
    for (;;) {
        const std::uint8_t id = bytes[at];
        // The id limit is tested first, so an id beyond the profile's range is not used as a table
        // index.
        if (id >= profile_.measureBlockIds || kBlockTypes[id].keep == BlockKeep::None) {
            Beep("unknown measurement block id");
            state_ = kFinished;
            break;
        }
        const std::size_t size = kBlockTypes[id].size;
        sum += size;
        // Tested before the size is counted, so a cut-off block adds nothing to dataLength_ and no
        // reference can reach past the chunk.
        if (sum > length) {
            Beep("measurement block runs past its chunk");
            state_ = kFinished;
            break;
        }
        dataLength_ += static_cast<std::uint32_t>(size);
        const std::span<const std::uint8_t> block(bytes.data() + at, size);
        if (id == kIdentityBlockId && !CheckIdentity(block)) return 0;
        // A block that KeepBlock refuses, such as a repeat of a First id, stays in dataLength_ and
        // is still saved; it just cannot be fetched.
        if (KeepBlock(id, {chunk, at})) ++found;
        at += size;
        // The length test must come first: after the last block, at may be one past the end of the
        // bytes.
        if (sum >= length || bytes[at] == kEndOfBlocksId) break;
    }
    return found > 0 ? 1 : 0;
}

int CMeasureProtocol::ParseFile(std::span<const std::uint8_t> image) {
    const std::size_t size = image.size();
    if (size == 0 || size < kHeaderBlockSize || size > kMaxFileSize) return 0;
    ReadHeaderBlock(image, 0, header1_);
    if (size < kFileHeaderSize) return 0;
    ReadHeaderBlock(image, kHeaderBlockSize, header2_);
    const std::span<const std::uint8_t> data = image.subspan(kFileHeaderSize);
    std::size_t remaining = data.size();
    if (remaining == 0) return 1;  // headers only: no version byte to read

    const int version = data[0];
    // size includes the 320 header bytes. Data of 162 or 162 + 251 = 413 bytes leaves nothing
    // over, so files of 482 and 733 bytes return 1.
    if (version == kFirstMeasureVersion && size <= kMaxVersion2File) {
        remaining = SplitVersion2Data(data, [&](auto part) { AddFirstChunk(part); }, [&](auto part) { AddChunk(part); });
    } else if (!IsSupportedMeasureVersion(version)) {
        Notify().ShowMessage("This protocol type is not supported!", BoxIcon::Warning);
    } else if (size == kOldMeasureFileSize) {
        // The old build's fixed file: the first chunk is given both blocks
        // (its walk ends at the first block's zero padding), the second chunk
        // the second block again.
        AddFirstChunk(data.first(2 * kOldMeasureBlockSize));
        remaining -= kOldMeasureBlockSize;
        AddChunk(data.subspan(kOldMeasureBlockSize, kOldMeasureBlockSize));
        remaining -= kOldMeasureBlockSize;
    } else {
        AddFirstChunk(data);
        // The file holds the whole protocol in one chunk, so AddChunk must refuse more, whatever
        // the identity block announced.
        state_ = kFinished;
        remaining = 0;
    }
    return remaining == 0 ? 1 : 0;
}

int CMeasureProtocol::Load(const std::string& path) {
    fileName_ = path;
    const auto image = files::ReadWholeFile(path, kMaxFileSize);
    // An unreadable file leaves the loaded protocol untouched, though fileName_ already names the
    // new path.
    if (!image) return 0;
    // Needed because a file with headers only never reaches AddFirstChunk, and old blocks would
    // remain.
    Reset();
    return ParseFile(*image);
}

// Succeeds only if the buffer is exactly 320 + dataLength_ bytes long: with 12 data bytes, 332. A
// longer one is filled but still returns 0.
int CMeasureProtocol::Serialize(std::span<std::uint8_t> buffer) const {
    std::fill(buffer.begin(), buffer.end(), std::uint8_t{0});
    if (buffer.data() == nullptr || buffer.size() < kFileHeaderSize) return 0;
    WriteHeaderBlock(buffer, 0, header1_);
    WriteHeaderBlock(buffer, kHeaderBlockSize, header2_);
    std::size_t at = kFileHeaderSize;
    std::size_t taken = 0;
    for (const tagBufferArray& chunk : chunks_) {
        const std::size_t n = std::min<std::size_t>({chunk.kept, dataLength_, chunk.bytes.size()});
        taken += n;
        if (taken > dataLength_ || at + n > buffer.size()) return 0;
        std::copy_n(chunk.bytes.begin(), n, buffer.begin() + static_cast<std::ptrdiff_t>(at));
        at += n;
    }
    return at == buffer.size() ? 1 : 0;
}

int CMeasureProtocol::Save(const std::string& path) const {
    std::vector<std::uint8_t> image(kFileHeaderSize + dataLength_);
    if (Serialize(image) == 0) return 0;
    return files::WriteWholeFile(path, image) ? 1 : 0;
}

// The span points into the chunk's own bytes and is valid only until the chunks are cleared, for
// example by the next AddFirstChunk or Load.
std::span<const std::uint8_t> CMeasureProtocol::BlockAt(BlockRef ref, std::uint8_t id) const {
    if (ref.chunk < 0) return {};
    return std::span<const std::uint8_t>(chunks_[ref.chunk].bytes).subspan(ref.offset, kBlockTypes[id].size);
}

std::span<const std::uint8_t> CMeasureProtocol::GetBlock(int id) const {
    if (id < 0 || id >= kBlockTypeCount) return {};
    return BlockAt(kept_[id], static_cast<std::uint8_t>(id));
}

std::span<const std::uint8_t> CMeasureProtocol::GetTraceHop(int index) const {
    if (index < 0 || index >= hopCount_) return {};
    return BlockAt(hops_[index], kTraceHopsBlockId);
}

std::span<const std::uint8_t> CMeasureProtocol::GetStatistic(int id, int index) const {
    // The count is shared, so an index can pass here although the other id took that position.
    if (index < 0 || index >= statisticCount_) return {};
    if (id == kStatisticBlockId) return BlockAt(statistics_[index], kStatisticBlockId);
    if (id == kStatistic02BlockId) return BlockAt(statistics02_[index], kStatistic02BlockId);
    return {};
}

}  // namespace devlink
