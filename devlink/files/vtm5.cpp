/*
 * Splits received chunks into length-prefixed records, stores them through the base structure file
 * and tracks how far the transfer has got. AddChunk walks a chunk and passes identity records to
 * CheckIdentity, which derives the state from them; other records go to the block table. The state
 * and the last identity carry over from chunk to chunk, so a new transfer needs a Reset first.
 */
#include "devlink/files/vtm5.h"

#include <algorithm>

#include "devlink/files/block_types.h"
#include "platform/byte_order.h"

namespace devlink {

using platform::GetU16;
using platform::PutU16;

CVtm5::CVtm5(Notifier* notifier) : notifier_(notifier) {}

Notifier& CVtm5::Notify() const { return notifier_ != nullptr ? *notifier_ : CurrentNotifier(); }

// With no last identity, the next transfer may begin with any transfer number and sequence.
void CVtm5::Reset() {
    CStructFile::Reset();
    lastIdentity_.reset();
    state_ = kReset;
}

int CVtm5::SetStrings(std::string_view text1, std::string_view text2, std::string_view text3,
                      std::string_view text4) {
    // The record holds the MP_INSTALLER_TYPE block: its id byte and the four fields (261 bytes).
    constexpr std::size_t kRecordLength = kRecordHeadSize + 1 + kStringFields * kStringFieldSize;
    std::array<std::uint8_t, kRecordLength> record{};
    PutU16(record, 0, static_cast<std::uint16_t>(kRecordLength));
    PutU16(record, 2, kInstallerBlockId);
    record[kRecordHeadSize] = kInstallerBlockId;
    const std::string_view texts[] = {text1, text2, text3, text4};
    // Field i starts at byte 5 + 64 * i, so the four texts lie at 5, 69, 133 and 197.
    for (std::size_t i = 0; i < kStringFields; ++i)
        platform::PutText(record, kRecordHeadSize + 1 + i * kStringFieldSize, kStringFieldSize, texts[i]);
    // Replacing a block that is already there keeps repeated calls from piling up installer
    // records.
    if (FindRecord(kInstallerBlockId)) return ReplaceRecord(record);
    return AddRecords(record, 1);
}

// Returns 1 when the walk reaches the chunk's end or a zero length. A malformed record gives 0,
// but the records before it stay added.
int CVtm5::AddChunk(std::span<const std::uint8_t> data) {
    if (data.data() == nullptr || data.empty()) {
        state_ = kComplete;
        return 0;
    }
    std::size_t at = 0;
    while (at < data.size()) {
        if (at + sizeof(std::uint16_t) > data.size()) return 0;  // a stray byte where a length belongs
        const std::size_t length = GetU16(data, at);
        if (length == 0) break;
        // A length shorter than the head could not hold the id read below, and one past the
        // chunk's end would make subspan overrun.
        if (length < kRecordHeadSize || at + length > data.size()) return 0;
        const auto record = data.subspan(at, length);
        if (GetU16(record, 2) == kIdentityBlockId) {
            if (length < kRecordHeadSize + kIdentitySize) return 0;
            CheckIdentity(record.subspan(kRecordHeadSize));
        } else {
            AddRecords(record, 1);  // a record that does not fit is dropped
        }
        at += length;
    }
    return 1;
}

// Within a transfer the sequence must rise by one: after 3 only 4 is accepted. An identity out of
// sequence changes neither the state nor the last identity; one with an unknown continuation code
// is remembered but leaves the state alone.
int CVtm5::CheckIdentity(std::span<const std::uint8_t> identity) {
    if (identity.size() < kIdentitySize) return 0;
    if (lastIdentity_ && (identity[kIdentityTransfer] != (*lastIdentity_)[kIdentityTransfer] ||
                          identity[kIdentitySequence] != (*lastIdentity_)[kIdentitySequence] + 1)) {
        Notify().Beep("identity record out of sequence");
        return 0;
    }
    lastIdentity_.emplace();
    std::copy_n(identity.begin(), kIdentitySize, lastIdentity_->begin());
    switch (identity[kIdentityContinuation]) {
    case kIdentityLast: state_ = kComplete; return 1;
    case kIdentityMore: state_ = kMoreExpected; return 1;
    default: Notify().Beep("identity record with an unknown continuation code"); return 0;
    }
}

// The state becomes kComplete whatever Read returns, so only the result tells whether the load
// worked.
int CVtm5::Load(const std::string& path) {
    const int result = Read(path);
    state_ = kComplete;
    return result;
}

}  // namespace devlink
