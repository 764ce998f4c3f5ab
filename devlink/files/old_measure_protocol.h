#pragma once
// The old build's CMeasureProtocol: the older tester generation sends a
// measurement protocol of versions 2 to 4 as exactly two blocks of at most
// 1,024 bytes. Both live in fixed buffers owned by the object, and its
// measurement file always has 2,368 bytes: the two 160-byte header blocks,
// then buffer 1 and buffer 2. The block table, header blocks, notices and
// file helpers are the ones the current build uses; the profile limits the
// walk to the old build's block ids.
//
// Choices made here:
// - A first block starts a new protocol: both buffers and the kept blocks
//   are cleared before it is copied (the header blocks stay).
// - The carried-over byte of versions 2 and 3 (the first byte of the saved
//   second block) is taken from buffer 1 only when its index lies inside
//   buffer 1; otherwise the second block keeps its own first byte.
// - The call-forwarding rule reads byte 1 of the CF_I_FILD_TYPE block itself
//   (its count of entries; more than 10 is no valid list).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "devlink/files/block_types.h"
#include "devlink/files/header_block.h"
#include "devlink/files/notifier.h"
#include "devlink/profile.h"

namespace devlink::old_build {

class CMeasureProtocol {
public:
    enum State : int {
        kEmpty = 0,
        kFirstBlockTaken = 1,
        kSecondBlockTaking = 2,
        kComplete = 3,
    };

    static constexpr std::size_t kBlockSize = kOldMeasureBlockSize;  // 1,024
    static constexpr std::size_t kFileSize = kOldMeasureFileSize;    // 2,368

    explicit CMeasureProtocol(const Profile& profile = kOldBuild, Notifier* notifier = nullptr);

    void Reset();
    int SetHeaderStrings(std::string_view text1, std::string_view text2, std::string_view text3,
                         std::string_view text4);
    int AddFirstBlock(std::span<const std::uint8_t> data);
    int AddSecondBlock(std::span<const std::uint8_t> data);
    int ParseFile(std::span<const std::uint8_t> image);
    int Load(const std::string& path);
    // Writes the 2,368 bytes of the file into `buffer` (at least that long).
    int Serialize(std::span<std::uint8_t> buffer) const;
    int Save(const std::string& path) const;

    // The kept block of an id (id byte first, the table's size), whatever the
    // state; empty when none is kept.
    std::span<const std::uint8_t> GetBlock(int id) const;
    int GetState() const { return state_; }
    std::span<const std::uint8_t, kBlockSize> Buffer1() const { return buffer1_; }
    std::span<const std::uint8_t, kBlockSize> Buffer2() const { return buffer2_; }
    const HeaderBlock& GetHeaderBlock1() const { return header1_; }
    const HeaderBlock& GetHeaderBlock2() const { return header2_; }
    const std::string& GetFileName() const { return fileName_; }

private:
    using Buffer = std::array<std::uint8_t, kBlockSize>;
    // A kept block: which buffer (0 none, 1 or 2) and where in it.
    struct BlockRef {
        int buffer = 0;
        std::size_t offset = 0;
    };

    void ClearBlocks();
    int Version() const { return firstLength_ == 0 ? -1 : buffer1_[0]; }
    // Walks the blocks of one buffer; 1 when at least one was kept.
    int SplitBlocks(int buffer, std::size_t start, std::size_t length);
    bool IdentityInSequence(std::span<const std::uint8_t> block) const;
    void ApplyCallForwardingRule();
    void CarryOverByte();
    const Buffer& BufferOf(int buffer) const { return buffer == 1 ? buffer1_ : buffer2_; }
    void Beep(std::string_view why) const;
    Notifier& Notify() const;

    const Profile& profile_;
    Notifier* notifier_;
    std::string fileName_;
    Buffer buffer1_{};
    Buffer buffer2_{};
    std::size_t firstLength_ = 0;  // 0: no first block
    int state_ = kEmpty;
    std::array<BlockRef, kBlockTypeCount> kept_{};
    HeaderBlock header1_;
    HeaderBlock header2_;
};

}  // namespace devlink::old_build
