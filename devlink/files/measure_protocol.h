#pragma once
// CMeasureProtocol: a measurement protocol of versions 2 to 4 as the tester
// sends it (a first chunk and one further chunk), split into typed blocks,
// and its measurement file (.VTM): two 160-byte header blocks, then the
// protocol data.
//
// Outside bytes are checked before use: a chunk or file never makes the
// object read past its end, and a file over 65,535 bytes is refused.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "devlink/files/block_types.h"
#include "devlink/files/header_block.h"
#include "devlink/files/notifier.h"
#include "devlink/profile.h"

namespace devlink {

class CMeasureProtocol {
public:
    enum State : int {
        kEmpty = 0,
        kFirstChunkWithoutBlock = 1,
        kFirstChunkTaken = 2,
        kMoreExpected = 3,
        kUnsupportedVersion = 4,
        kFinished = 5,
    };

    static constexpr std::size_t kHeaderFields = devlink::kHeaderFields;
    static constexpr std::size_t kHeaderFieldSize = devlink::kHeaderFieldSize;
    static constexpr std::size_t kHeaderBlockSize = devlink::kHeaderBlockSize;
    static constexpr std::size_t kFileHeaderSize = devlink::kFileHeaderSize;
    static constexpr std::size_t kMaxFileSize = 0xFFFF;  // file sizes are counted in 16 bits
    static constexpr std::size_t kMaxFurtherChunk = 1024;

    using HeaderBlock = devlink::HeaderBlock;

    // The web address named when a protocol is too new for this program.
    static constexpr std::string_view kUpdateAddress = "https://www.kelmor.example/downloads";

    explicit CMeasureProtocol(const Profile& profile = kNewBuild, Notifier* notifier = nullptr);

    void Reset();
    int SetHeaderStrings(std::string_view text1, std::string_view text2, std::string_view text3,
                         std::string_view text4);
    int AddFirstChunk(std::span<const std::uint8_t> data);
    int AddChunk(std::span<const std::uint8_t> data);
    int ParseFile(std::span<const std::uint8_t> image);
    int Load(const std::string& path);
    int Serialize(std::span<std::uint8_t> buffer) const;
    int Save(const std::string& path) const;

    // The kept block of an id (id byte first, the table's size), empty when
    // none is kept. The lists of ids 45, 51 and 62 are read with the calls below.
    std::span<const std::uint8_t> GetBlock(int id) const;
    std::span<const std::uint8_t> GetTraceHop(int index) const;
    int GetTraceHopCount() const { return hopCount_; }
    // Position `index` of the list of id 51 or 62 (empty when that position went to the other list).
    std::span<const std::uint8_t> GetStatistic(int id, int index) const;
    int GetStatisticCount() const { return statisticCount_; }

    int GetState() const { return state_; }
    std::uint32_t GetDataLength() const { return dataLength_; }
    const HeaderBlock& GetHeaderBlock1() const { return header1_; }
    const HeaderBlock& GetHeaderBlock2() const { return header2_; }
    const std::string& GetFileName() const { return fileName_; }

private:
    // One entry of the chunk list.
    struct tagBufferArray {
        std::vector<std::uint8_t> bytes;  // the whole chunk as received
        std::uint16_t kept = 0;           // bytes of it that belong to the protocol
    };
    // A block inside a chunk copy; chunk < 0 means none.
    struct BlockRef {
        int chunk = -1;
        std::size_t offset = 0;
    };

    void ClearProtocol();
    int SplitBlocks(int chunk, std::size_t start, std::size_t length);
    bool CheckIdentity(std::span<const std::uint8_t> block);
    bool KeepBlock(std::uint8_t id, BlockRef ref);
    std::span<const std::uint8_t> BlockAt(BlockRef ref, std::uint8_t id) const;
    int Version() const { return chunks_.empty() ? -1 : chunks_.front().bytes[0]; }
    void Beep(std::string_view why) const;
    Notifier& Notify() const;

    const Profile& profile_;
    Notifier* notifier_;
    std::string fileName_;
    std::vector<tagBufferArray> chunks_;  // the first one is the first chunk
    std::uint32_t dataLength_ = 0;
    std::uint32_t cutMark_ = 0;
    int state_ = kEmpty;
    std::array<BlockRef, kBlockTypeCount> kept_{};
    std::array<BlockRef, kMaxTraceHops> hops_{};
    int hopCount_ = 0;
    std::array<BlockRef, kMaxStatistics> statistics_{};    // id 51
    std::array<BlockRef, kMaxStatistics> statistics02_{};  // id 62
    int statisticCount_ = 0;                               // shared by both lists
    HeaderBlock header1_;
    HeaderBlock header2_;
};

}  // namespace devlink
