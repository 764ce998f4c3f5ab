/*
 * Carries out detection, download, upload and the baud switch as state machines, and keeps the
 * version record that they share. Detection fills version_, and the transfers take the block size
 * and code range from it or fall back to defaults, so it has to run first if the device's own
 * values are to count. A transfer walks address_ from start_ to end_ one block at a time and goes
 * back to the request when an exchange fails. Each state sets state_ before it arms its timer,
 * because the timer's key contains it. The queries read the same record under the lock.
 */
#include "devlink/loader/dravik166.h"

#include <algorithm>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <span>

#include "platform/byte_order.h"
#include "platform/format_text.h"

namespace devlink::loader {

namespace vr = version_record;

namespace {

// Detection states.
constexpr std::uint32_t kDetectRequest = 0, kDetectAnswer = 1, kDetectDone = 2;
// Download states.
constexpr std::uint32_t kDownStart = 0, kDownRequest = 1, kDownBlockAck = 2, kDownFirstRequest = 3,
                        kDownSettle = 4, kDownDone = 5;
// Upload states.
constexpr std::uint32_t kUpStart = 0, kUpRequest = 1, kUpBlock = 2, kUpDone = 3;
// Baud states.
constexpr std::uint32_t kBaudCommand = 0, kBaudAnswer = 1, kBaudSettle = 2, kBaudDone = 3;

constexpr std::uint32_t kVersionAnswerBytes = 1 + vr::kWithCheck;  // answer byte, record, check byte
constexpr std::uint32_t kPercent = 100;
constexpr char kBinMark[] = ".BI";
constexpr std::uint64_t kMaxBlockNumber = 0xFFFF;  // block numbers and counts go as 16-bit arguments

const char* Cause(std::int32_t code) { return code == kEventTimeout ? "timeout" : "device answer"; }

// Zero is refused because the transfers divide addresses and lengths by the block size.
bool UsableBlockSize(std::uint32_t size) { return size != 0 && size <= CKZDravik166Type::kMaxBlockSize; }

}  // namespace

CKZDravik166Type::CKZDravik166Type(CKZEventClient& sink, bool skipVersion, platform::Clock& clock,
                                   const LoaderProfile& profile)
    : CKZDravik(sink, clock, profile), skipVersion_(skipVersion) {}

// The base destructor stops the thread too, but by then the members of this class are gone, and an
// expiry could still call one of its handlers.
CKZDravik166Type::~CKZDravik166Type() { StopTimerThread(); }

// ---------------------------------------------------------------- the record

std::uint16_t CKZDravik166Type::Structure() const { return RecordU16(vr::kStructureAt); }

std::uint8_t CKZDravik166Type::RecordU8(std::size_t at) const { return at < version_.size() ? version_[at] : 0; }

// A field that does not lie wholly inside the record reads as 0. In a 4-byte record, offset 2 can
// be read and offset 3 gives 0; an empty record gives 0 for every field.
std::uint16_t CKZDravik166Type::RecordU16(std::size_t at) const {
    return at + 2 <= version_.size() ? platform::GetU16(version_, at) : 0;
}

std::uint32_t CKZDravik166Type::RecordU32(std::size_t at) const {
    return at + 4 <= version_.size() ? platform::GetU32(version_, at) : 0;
}

// A text field up to its first zero, never past its 16 bytes.
std::string CKZDravik166Type::RecordText(std::size_t at) const {
    // A text is read only if its whole field lies in the record; otherwise it is empty.
    if (at + vr::kTextField > version_.size()) return {};
    return std::string(platform::GetText(version_, at, vr::kTextField));
}

// ParseVersion passes the answer with its check byte, so that byte is stored behind the record.
void CKZDravik166Type::StoreRecord(const std::uint8_t* data, std::size_t n) { version_.assign(data, data + n); }

void CKZDravik166Type::TakeFileName() {
    fileName_ = RecordText(vr::kFileNameAt);
    // The mark may stand anywhere in the name: UNIT.BIN stays as it is, while UNIT gets the
    // suffix. An empty name stays empty, so it still means that no name is known. Only fileName_
    // is changed; the record keeps the device's own text.
    if (!fileName_.empty() && fileName_.find(kBinMark) == std::string::npos) fileName_ += GetFileSuffix();
}

std::string CKZDravik166Type::FileNameText() const {
    std::lock_guard guard(lock_);
    // Returns a copy, which stays valid after the lock is released and a later detection changes
    // the name.
    return fileName_;
}

// Stands in for the record of a device that has none. Its start and end are both 0, which
// TransferFits takes as no range to check against, while the structure type lets the transfers
// read the block size from it as from a real record.
void CKZDravik166Type::DefaultVersionRecord() {
    version_.assign(vr::kDefaultSize, 0);
    platform::PutU16(version_, vr::kStructureAt, vr::kStructureC166);
    platform::PutU16(version_, vr::kBlockSizeAt, vr::kDefaultBlockSize);
}

bool CKZDravik166Type::VersionIntact(std::size_t n, const std::uint8_t* data) {
    // n includes the check byte. The size is tested first because the checksum test reads
    // data[kSize].
    if (n != vr::kWithCheck) {
        LogF(kLogDetect, "<!>Bad version size %d (awaited %d)(corrupted/unsupported Dravik loader)\n",
             static_cast<int>(n) - 1, static_cast<int>(vr::kSize));
        return false;
    }
    if (!VerifyChecksum(data, vr::kSize, data[vr::kSize])) {
        LogF(kLogDetect, "\tVersion CRC error\n");
        return false;
    }
    return true;
}

// Returns 0 for an answer that is damaged or of an unknown structure, which makes detection try
// again; version_ and fileName_ then keep what they held before.
int CKZDravik166Type::ParseVersion(std::size_t n, const std::uint8_t* data) {
    if (!VersionIntact(n, data)) return 0;
    const std::uint16_t structure = platform::GetU16(std::span(data, n), vr::kStructureAt);
    // The answer is intact but holds no record. That counts as a successful detection, with
    // defaults in place of the device's values.
    if (structure == vr::kStructureNone || structure == vr::kStructureBlank) {
        fileName_.clear();
        DefaultVersionRecord();
        return 1;
    }
    if (structure != vr::kStructureC166) {
        LogF(kLogDetect, "<!>Unsupported version structure type [%X].\n", structure);
        return 0;
    }
    StoreRecord(data, n);
    TakeFileName();
    return 1;
}

// ---------------------------------------------------------------- queries

int CKZDravik166Type::GetSerialAndCode(std::uint32_t* serial, std::uint32_t* code) const {
    std::lock_guard guard(lock_);
    // On a return of 0 the outputs are left untouched, so callers must look at the result first.
    if (!HasRecord()) return 0;
    *serial = RecordU32(vr::kSerialAt);
    *code = RecordU32(vr::kDeviceCodeAt);
    return 1;
}

int CKZDravik166Type::GetCodeList(std::uint32_t* out, int n) const { return CodeList(out, n, false); }

// The first entry is the device code. With extension codes, n of 3 gives the code and the first
// two extensions; without them it gives the code three times, so the caller always gets n usable
// entries.
int CKZDravik166Type::CodeList(std::uint32_t* out, int n, bool alwaysExtended) const {
    std::lock_guard guard(lock_);
    if (!HasRecord() || n < 1) return 0;
    const std::uint32_t code = RecordU32(vr::kDeviceCodeAt);
    out[0] = code;
    const bool extended = alwaysExtended || (code & vr::kExtensionFlag) != 0;
    for (int i = 1; i < n; ++i)
        out[i] = extended ? RecordU32(vr::kExtensionCodesAt + 4 * static_cast<std::size_t>(i - 1)) : code;
    return 1;
}

int CKZDravik166Type::GetLoaderVersion(std::uint32_t* major, std::uint32_t* minor) const {
    std::lock_guard guard(lock_);
    if (!HasRecord()) return 0;
    *major = RecordU8(vr::kLoaderMajorAt);
    *minor = RecordU8(vr::kLoaderMinorAt);
    return 1;
}

int CKZDravik166Type::GetSerial(std::uint32_t* serial) const {
    std::lock_guard guard(lock_);
    if (!HasRecord()) return 0;
    *serial = RecordU32(vr::kSerialAt);
    return 1;
}

int CKZDravik166Type::GetSoftwareVersion(std::uint32_t* major, std::uint32_t* minor) const {
    std::lock_guard guard(lock_);
    if (!HasQueryRecord()) return 0;
    *major = RecordU8(vr::kSoftwareMajorAt);
    *minor = RecordU8(vr::kSoftwareMinorAt);
    return 1;
}

int CKZDravik166Type::FormatText(int n, char* text, const char* format, ...) const {
    // n does not count the closing zero, so `text` needs room for n + 1 bytes: 17 for n of 16.
    // With n of 0 only the zero is written.
    if (n < 0 || text == nullptr) return 0;
    va_list args;
    va_start(args, format);
    platform::FormatTextV(text, static_cast<std::size_t>(n) + 1, format, args);  // at most n characters, a zero at text[n]
    va_end(args);
    return 1;
}

int CKZDravik166Type::GetTypeText(int n, char* text) const {
    std::lock_guard guard(lock_);
    if (!HasQueryRecord()) return 0;
    return FormatText(n, text, "%s", RecordText(vr::kTypeAt).c_str());
}

int CKZDravik166Type::GetCountryText(int n, char* text) const {
    std::lock_guard guard(lock_);
    if (!HasQueryRecord()) return 0;
    return FormatText(n, text, "'%s','%s'", RecordText(vr::kCountryAt).c_str(), RecordText(vr::kOptionAt).c_str());
}

int CKZDravik166Type::GetHardwareText(int n, char* text) const {
    std::lock_guard guard(lock_);
    if (!HasQueryRecord()) return 0;
    return FormatText(n, text, "%.d.%.d/PCB[%.2X]", RecordU8(vr::kHardwareMajorAt), RecordU8(vr::kHardwareMinorAt),
                      RecordU8(vr::kPcbOptionAt));
}

int CKZDravik166Type::GetFileText(int n, char* text) const {
    std::lock_guard guard(lock_);
    if (!HasQueryRecord()) return 0;
    return FormatText(n, text, "'%s'/'%s'", RecordText(vr::kFileNameAt).c_str(), RecordText(vr::kCreationAt).c_str());
}

int CKZDravik166Type::GetFileName16(int n, std::uint8_t* out) const {
    std::lock_guard guard(lock_);
    if (!HasQueryRecord()) return 0;
    // The first byte is written whatever n is, so `out` must hold at least one. A buffer shorter
    // than the field gets an empty name and still a return of 1. The full copy is the raw field,
    // which need not end in a zero.
    out[0] = 0;
    if (n >= static_cast<int>(vr::kTextField)) std::memcpy(out, version_.data() + vr::kFileNameAt, vr::kTextField);
    return 1;
}

// ---------------------------------------------------------------- detection

int CKZDravik166Type::DetectDevice() {
    std::lock_guard guard(lock_);
    BeginJob(static_cast<Handler>(&CKZDravik166Type::OnDetectState), kLogJob, "Device detection job started\n");
    state_ = kDetectRequest;
    // Nothing is sent yet; OnDetectState sends the request when this first wait runs out.
    ArmTimer(static_cast<std::int32_t>(profile_.detectFirstTimerMs), state_);
    return 1;
}

void CKZDravik166Type::RequestVersion() {
    state_ = kDetectAnswer;
    // The whole answer is awaited at once, so a shorter reply, such as a single refusal byte, is
    // dealt with only when the timer runs out.
    Await(kVersionAnswerBytes);
    SendCommand(kCmdVersion, kVersionArgument, kVersionArgument);
    LogF(kLogDetect, "\tRequest version\n");
    ArmTimer(RateWait(profile_.versionPerBaud, baud_, profile_.versionExtraMs), state_);
}

int CKZDravik166Type::OnDetectState(std::int32_t code) {
    switch (state_) {
        case kDetectRequest:
            // Whatever arrived during the pause belongs to no request.
            receive_.Remove(CKZBuffer::kRemoveAll);
            if (skipVersion_) {
                state_ = kDetectDone;
                // Drops the record of an earlier detection, so that nothing of another device is
                // used. The job then succeeds without a word to the device.
                version_.clear();
                FinishJob(true);
                return 0;
            }
            RequestVersion();
            return 1;
        case kDetectAnswer: {
            // Must be found out before CheckAnswer, which removes the byte that it looks at.
            const bool negative = NegativeAnswer(code);
            // The order counts: once CheckAnswer has taken the acknowledgement away, the buffer
            // holds just the record and its check byte, the size that ParseVersion insists on. A
            // byte too many fails as well.
            if (code != kEventTimeout && CheckAnswer(kAck, true) && ParseVersion(receive_.Used(), receive_.Data())) {
                // The device gets its acknowledgement only after the record has been accepted.
                SendByte(kAck);
                state_ = kDetectDone;
                FinishJob(true);
                return 0;
            }
            RetryDetection(code, negative);
            return 1;
        }
        default:
            LogF(kLogDetect, "<!>BAD DETECT STATE[ 0x%X]\n", state_);
            FinishJob(false);
            return 0;
    }
}

bool CKZDravik166Type::NegativeAnswer(std::int32_t code) const {
    return code != kEventTimeout && !receive_.Empty() && receive_.Data()[0] != kAck;
}

void CKZDravik166Type::RetryDetection(std::int32_t code, bool negative) {
    // A damaged or unsupported record has already logged its own line.
    if (code == kEventTimeout || negative)
        LogF(kLogDetect, "\tVersion request was't aknowledged\n");
    receive_.Remove(CKZBuffer::kRemoveAll);
    send_.Remove(CKZBuffer::kRemoveAll);
    if (!Repeat()) {
        FinishJob(false);
        return;
    }
    LogF(kLogDetect, "\tRepetition\n");
    // Going back to the request state puts a pause before the next attempt; the request itself is
    // sent when that timer expires.
    state_ = kDetectRequest;
    ArmTimer(VersionRetryPauseMs(), state_);
}

// ---------------------------------------------------------------- transfers

int CKZDravik166Type::CompleteTransferParams(TransferRecord* record) {
    // Fills in what the caller left open and returns 0 if the result does not add up. The record
    // is changed in place, so after a refusal it may be partly filled in.
    if (record == nullptr) return 0;
    const bool c166Record = HasRecord() && Structure() == vr::kStructureC166;
    // The block size always comes from the device or the default; a value set by the caller is
    // overwritten.
    record->blockSize = c166Record ? RecordU16(vr::kBlockSizeAt) : vr::kDefaultBlockSize;
    if (!UsableBlockSize(record->blockSize)) {
        LogF(kLogUpload, "<!>Unusable block size %u\n", record->blockSize);
        return 0;
    }
    if (record->start == kNotGiven) record->start = c166Record ? RecordU32(vr::kStartAt) : 0;
    // The device's record may itself hold the not-given value as its start; the transfer then
    // begins at 0.
    if (record->start == kNotGiven) record->start = 0;
    if (record->end == 0 || record->end == kNotGiven) {
        if (record->length != 0 && record->length != kNotGiven) {
            // A start of 0x1000 and a length of 0x200 give an end of 0x1200. The sum can wrap:
            // 0xFFFFFF00 plus 0x200 gives 0x100, which StartDownload refuses because the end then
            // lies before the start.
            record->end = record->start + record->length;
        } else {
            record->end = c166Record ? RecordU32(vr::kEndAt) : 0;
            record->length = record->end - record->start;
        }
    }
    // Matters when the caller gave the end: the length must then be given too and match, as 0x200
    // does for 0x1000 to 0x1200.
    if (record->start + record->length != record->end) return 0;
    // Both 0 and 0xFF stand for a command that was not given.
    if (record->readCommand == 0 || record->readCommand == 0xFF) record->readCommand = kCmdReadBlock;
    if (record->writeCommand == 0 || record->writeCommand == 0xFF) record->writeCommand = kCmdWriteBlock;
    repetition_ = 0;
    return 1;
}

bool CKZDravik166Type::TransferFits(const TransferRecord& record) {
    // Rounds up, since a partial last block is sent as a whole one: 1000 bytes in blocks of 256
    // make 4. The sum is taken in 64 bits so that a length near the 32-bit limit cannot wrap.
    const std::uint64_t blocks = (std::uint64_t{record.length} + record.blockSize - 1) / record.blockSize;
    // Block numbers count from address 0, not from the start of the image. An image of 4 blocks
    // that starts at 0x400 with 256-byte blocks uses the numbers 4 to 7.
    const std::uint64_t lastBlock = record.start / record.blockSize + blocks - 1;
    if (blocks > kMaxBlockNumber || lastBlock > kMaxBlockNumber) {
        LogF(kLogUpload, "<!>Image of %u bytes needs block numbers beyond %u\n", record.length,
             static_cast<unsigned>(kMaxBlockNumber));
        return false;
    }
    const bool c166Record = HasRecord() && Structure() == vr::kStructureC166;
    const std::uint32_t rangeStart = RecordU32(vr::kStartAt), rangeEnd = RecordU32(vr::kEndAt);
    // A record without a real range, such as the default one, sets no limit. The end is exclusive:
    // for the range 0x4000 to 0x8000, an image of 0x4000 bytes from its start fits and one byte
    // more does not.
    if (c166Record && rangeEnd > rangeStart &&
        (record.start < rangeStart || std::uint64_t{record.start} + record.length > rangeEnd)) {
        LogF(kLogUpload, "<!>Image of %u bytes does not fit the code range [%X, %X)\n", record.length, rangeStart,
             rangeEnd);
        return false;
    }
    return true;
}

// Runs the same checks as a download on a scratch record, so the answer comes without starting a
// job or sending anything.
std::optional<DownloadRefusal> CKZDravik166Type::ImageRefusal(std::uint32_t length) {
    std::lock_guard guard(lock_);
    TransferRecord record = BlankTransferRecord();
    record.length = length;
    const std::uint32_t repetition = repetition_;  // the completion resets it; no job may notice
    std::optional<DownloadRefusal> why;
    // The completion writes the block size before it can fail, so the scratch record shows whether
    // that was the cause.
    if (CompleteTransferParams(&record) == 0)
        why = UsableBlockSize(record.blockSize) ? DownloadRefusal::Other : DownloadRefusal::BlockSize;
    else if (!TransferFits(record))
        why = DownloadRefusal::ImageTooLarge;
    repetition_ = repetition;
    return why;
}

// ---------------------------------------------------------------- download

int CKZDravik166Type::DownloadCode(TransferRecord* record) {
    // StartDownload does not lock by itself; it counts on its caller holding the lock.
    std::lock_guard guard(lock_);
    return StartDownload(record);
}

int CKZDravik166Type::StartDownload(TransferRecord* record) {
    // Done before the checks, so that after a refused start the counts and the failure reason of
    // an earlier job are gone. A refusal returns 0 and raises no event.
    StartJobStatistics();
    if (CompleteTransferParams(record) == 0) return 0;
    if (record->end <= record->start) {  // empty, or past the end of the address space
        LogF(kLogUpload, "<i> Bad download parameters [start : %X, end : %X, block size : %d]\n", record->start,
             record->end, static_cast<int>(record->blockSize));
        return 0;
    }
    if (!TransferFits(*record)) return 0;  // refused before anything is erased
    BeginJob(static_cast<Handler>(&CKZDravik166Type::OnDownloadState), kLogJob,
             "Device code downloading job started[ START :%X, END :%X, BLOCK SIZE :%d ]\n", record->start, record->end,
             static_cast<int>(record->blockSize));
    state_ = kDownStart;
    address_ = start_ = record->start;
    end_ = record->end;
    blockSize_ = record->blockSize;
    blockCommand_ = record->writeCommand;
    // A last block that is not whole still counts as a block (the file pads it).
    blocks_ = (end_ - start_ + blockSize_ - 1) / blockSize_;
    lastPercent_ = 0;
    // An empty block_ is the sign to read from the file. A block left over from a failed job would
    // otherwise be sent as the first one of this image.
    block_.Remove(CKZBuffer::kRemoveAll);
    ArmTimer(static_cast<std::int32_t>(profile_.firstTimerMs), state_);
    RaiseProgress(0);
    return 1;
}

int CKZDravik166Type::FailDownload() {
    CloseFile(0);
    FinishJob(false);
    return 0;
}

void CKZDravik166Type::RequestDownloadBlock() {
    // The read event carries no address, so the sink has to deliver the blocks in order. Reading
    // only into an empty block_ means that a repeated request does not move on in the file.
    if (block_.Empty() && !ReadDownloadBlock(blockSize_, block_)) {
        FailDownload();
        return;
    }
    LogF(kLogDownload, "\tRequest block download[ ADDRESS :%.6X(%.4d/%.4d), BLOCK SIZE :%.4d ]\n", address_,
         static_cast<int>(address_ / blockSize_ + 1), static_cast<int>(blocks_), static_cast<int>(blockSize_));
    Await(1);
    send_.Remove(CKZBuffer::kRemoveAll);
    // Address 0x1200 with 256-byte blocks goes out as block number 18, followed by the number of
    // blocks in the image. TransferFits has made sure that both fit in 16 bits.
    SendCommand(blockCommand_, static_cast<std::uint16_t>(address_ / blockSize_), static_cast<std::uint16_t>(blocks_));
    ArmTimer(RateWait(profile_.requestPerBaud, baud_, profile_.requestExtraMs), state_);
}

void CKZDravik166Type::SendDownloadBlock() {
    LogF(kLogDownload, "\tDownload code block . [ ADDRESS :%.6X, BLOCK SIZE :%.4d ]\n", address_,
         static_cast<int>(blockSize_));
    Await(1);
    // block_ holds the data with the check byte behind it and stays filled until the
    // acknowledgement.
    if (!SendBuffer(block_)) {
        FailDownload();
        return;
    }
    // Grows with the block size and depends on the line's current rate.
    const std::int32_t blockWait =
        RateWait(std::uint64_t{blockSize_} * profile_.blockBytePerBaud, baud_, profile_.blockExtraMs);
    // The first block has a wait of its own; the handler logs the clearing of the flash at this
    // point.
    std::int32_t wait = address_ == start_ ? static_cast<std::int32_t>(profile_.firstBlockAckMs) : blockWait;
    // This test comes second so that the last block's wait wins when an image has just one block.
    // With a start of 0x1000, 256-byte blocks and 4 blocks in all, address 0x1300 is the last.
    if ((address_ - start_) / blockSize_ + 1 == blocks_) wait = LastBlockWait(blockWait);
    ArmTimer(wait, state_);
}

std::int32_t CKZDravik166Type::LastBlockWait(std::int32_t blockWait) {
    if (profile_.generation == BootGeneration::Older) {
        // The older boot loaders acknowledge a flash-copied part only once it is copied.
        if (!HasFlashCopyOption()) {
            LogF(kLogDownload, "\tLast block be sent. Timeout for confirmation :%d s.\n", blockWait);
            return blockWait;
        }
        LogF(kLogDownload, "\tDownloaded part will ba coppied to flash\n");
        // The copying time is added to the normal wait: the image size divided by the bytes copied
        // per millisecond. The sum is made in 64 bits and capped, because the timer takes a signed
        // 32-bit value.
        const std::uint64_t wait = std::uint64_t(blockWait) + (end_ - start_) / kFlashCopyBytesPerMs;
        return wait > INT32_MAX ? INT32_MAX : static_cast<std::int32_t>(wait);
    }
    // For the other generation the wait does not depend on the image; a capability flag chooses
    // between two fixed times of the profile.
    const std::int32_t wait = static_cast<std::int32_t>(
        GetCapabilityFlags(PartDescriptor::kLongLastAck) ? profile_.lastBlockAckLongMs : profile_.lastBlockAckMs);
    LogF(kLogDownload, "\tLast block be sent. Timeout for confirmation :%d s.\n", wait);
    return wait;
}

int CKZDravik166Type::OnDownloadState(std::int32_t code) {
    // Taken once for all states, since the check removes the answer byte and counts a negative
    // one.
    const bool acknowledged = code != kEventTimeout && CheckAnswer(kAck, true);
    switch (state_) {
        case kDownStart:
            if (code != kEventTimeout) return 1;
            // The pause is over. The first request has a state of its own because its failure is
            // handled differently from that of later ones.
            state_ = kDownFirstRequest;
            RequestDownloadBlock();
            return 1;
        case kDownFirstRequest:
            if (acknowledged) {
                repetition_ = 0;
                state_ = kDownBlockAck;
                SendDownloadBlock();
                LogF(kLogDownload, "\tFlash will be cleared\n");
                return 1;
            }
            if (!Repeat()) return FailDownload();
            // Goes back through the starting pause, whereas later requests are repeated at once.
            // The block already read stays in block_ and is used again.
            state_ = kDownStart;
            ArmTimer(static_cast<std::int32_t>(profile_.firstTimerMs), state_);
            return 1;
        case kDownRequest:
            if (acknowledged) {
                // repetition_ is not reset here. If it were, a block whose request is accepted but
                // whose data is refused each time would be repeated without end.
                state_ = kDownBlockAck;
                SendDownloadBlock();
                return 1;
            }
            if (!Repeat()) return FailDownload();
            LogF(kLogDownload, "\tDownload request repetition because of %s( %d )\n", Cause(code),
                 static_cast<int>(repetition_));
            RequestDownloadBlock();
            return 1;
        case kDownBlockAck: {
            if (!acknowledged) {
                // The device needs a new request before it gets the data again, so a failed block
                // starts over from there with the same address_.
                state_ = kDownRequest;
                if (!Repeat()) return FailDownload();
                LogF(kLogDownload, "\tDownload code repetition because of %s( %d )\n", Cause(code),
                     static_cast<int>(repetition_));
                RequestDownloadBlock();
                return 1;
            }
            LogF(kLogDownload, "\tsuccess ............. [ ADDRESS :%.6X, BLOCK SIZE :%.4d ]\n", address_,
                 static_cast<int>(blockSize_));
            // Only now may the block go; the next request finds block_ empty and reads on in the
            // file.
            block_.Remove(CKZBuffer::kRemoveAll);
            // In 64 bits, because the sum can pass the top of the 32-bit range, where a wrapped
            // value would look like more to send.
            const std::uint64_t next = std::uint64_t{address_} + blockSize_;
            // With a start of 0, an end of 1000 and blocks of 256, the addresses are 0, 256, 512
            // and 768; 1024 ends the loop.
            if (next < end_) {
                address_ = static_cast<std::uint32_t>(next);
                repetition_ = 0;
                state_ = kDownRequest;
                const std::uint32_t percent = static_cast<std::uint32_t>(std::uint64_t{address_} * kPercent / end_);
                // Tells the sink only when the whole percent changes: for 1000 blocks from address
                // 0 that is one block in ten.
                if (percent != lastPercent_) {
                    lastPercent_ = percent;
                    RaiseProgress(static_cast<std::int32_t>(percent));
                }
                RequestDownloadBlock();
                return 1;
            }
            address_ = end_;
            RaiseProgress(kPercent);
            // The last acknowledgement does not end the job. Success is reported only after one
            // more pause, and nothing is awaited during it, so just its timer moves the job on.
            state_ = kDownSettle;
            if (profile_.generation == BootGeneration::Older) {
                ArmTimer(SettleDelay(), state_);
            } else if (GetCapabilityFlags(PartDescriptor::kSettleAfterLast)) {
                LogF(kLogDownload, "\tPrecomplete timer started. Timeout: %d \n", static_cast<int>(profile_.settleLongMs));
                ArmTimer(static_cast<std::int32_t>(profile_.settleLongMs), state_);
            } else {
                ArmTimer(static_cast<std::int32_t>(profile_.settleMs), state_);
            }
            return 1;
        }
        case kDownSettle:
            if (code != kEventTimeout) return 1;
            state_ = kDownDone;
            // The file is closed before the job ends, because the sink may start another job from
            // the final event.
            CloseFile(1);
            FinishJob(true);
            return 0;
        default:
            LogF(kLogDownload, "<!>BAD DOWNLOAD STATE[ 0x%X]\n", state_);
            return FailDownload();
    }
}

// ---------------------------------------------------------------- upload

int CKZDravik166Type::UploadCode(TransferRecord* record) {
    std::lock_guard guard(lock_);
    StartJobStatistics();
    if (CompleteTransferParams(record) == 0) return 0;
    if (record->start >= record->end || (record->end - record->start) % record->blockSize != 0)
        LogF(kLogUpload, "<i> Bad upload parameters [start : %X, end : %X, block size : %d]\n", record->start,
             record->end, static_cast<int>(record->blockSize));
    const bool c166Record = HasRecord() && Structure() == vr::kStructureC166;
    BeginJob(static_cast<Handler>(&CKZDravik166Type::OnUploadState), kLogJob,
             "Device Code uploading job started[ START :%X, END :%X, BLOCK SIZE :%d ]\n",
             c166Record ? RecordU32(vr::kStartAt) : 0, c166Record ? RecordU32(vr::kEndAt) : 0,
             c166Record ? RecordU16(vr::kBlockSizeAt) : vr::kDefaultBlockSize);
    state_ = kUpStart;
    address_ = start_ = record->start;
    end_ = record->end;
    blockSize_ = record->blockSize;
    blockCommand_ = record->readCommand;
    lastPercent_ = 0;
    ArmTimer(static_cast<std::int32_t>(profile_.firstTimerMs), state_);
    return 1;
}

void CKZDravik166Type::RequestUploadBlock() {
    Await(1);
    // For the range 0x1000 to 0x1400 in blocks of 256, address 0x1200 is requested as block 18 of
    // a transfer of 4 blocks.
    SendCommand(blockCommand_, static_cast<std::uint16_t>(address_ / blockSize_),
                static_cast<std::uint16_t>((end_ - start_) / blockSize_));
    LogF(kLogUpload, "\tBlock upload requested[ ADDRESS :%.6X, BLOCK SIZE :%.4d ]\n", address_,
         static_cast<int>(blockSize_));
    ArmTimer(static_cast<std::int32_t>(profile_.uploadRequestMs), state_);
}

int CKZDravik166Type::FailUpload() {
    CloseFile(0);
    FinishJob(false);
    return 0;
}

// Serves both a refused request and a bad block: the same address_ is asked for again, and the new
// request drops what is left of the broken block.
int CKZDravik166Type::RepeatUpload(std::int32_t code) {
    if (!Repeat()) return FailUpload();
    LogF(kLogUpload, "\tUpload repetition because of %s( %d )\n", Cause(code), static_cast<int>(repetition_));
    state_ = kUpRequest;
    RequestUploadBlock();
    return 1;
}

int CKZDravik166Type::OnUploadState(std::int32_t code) {
    switch (state_) {
        case kUpStart:
            // Clears out what arrived before the first request, so that it is not taken for an
            // answer.
            send_.Remove(CKZBuffer::kRemoveAll);
            receive_.Remove(CKZBuffer::kRemoveAll);
            if (code != kEventTimeout) return 1;
            state_ = kUpRequest;
            RequestUploadBlock();
            return 1;
        case kUpRequest:
            if (code == kEventTimeout || !CheckAnswer(kAck, true)) return RepeatUpload(code);
            // The count is then set directly and not through Await, which would throw away data
            // that came along with the acknowledgement.
            state_ = kUpBlock;
            receive_.awaited = blockSize_ + 1;  // the block may already be here
            ArmTimer(RateWait(std::uint64_t{blockSize_} * profile_.blockBytePerBaud, baud_, profile_.blockExtraMs),
                     state_);
            return 1;
        case kUpBlock: {
            // A time-out arrives here too, with the part of the block that was received, and is
            // repeated for its length.
            if (receive_.Used() < blockSize_ + 1) {
                LogF(kLogUpload, "\tUploaded block has bad length %d(awaited %d)\n", static_cast<int>(receive_.Used()),
                     static_cast<int>(blockSize_ + 1));
                return RepeatUpload(code);
            }
            // The check byte follows the data: in a 256-byte block it is at index 256.
            if (!VerifyChecksum(receive_.Data(), blockSize_, receive_.Data()[blockSize_])) {
                LogF(kLogUpload, "\tUploaded block with bad CRC\n");
                return RepeatUpload(code);
            }
            SendByte(kAck);
            // A block that cannot be stored ends the job at once; asking the device again would
            // not help, as it has just had its acknowledgement.
            if (!WriteUploadedBlock(blockSize_, receive_.Data())) return FailUpload();
            receive_.Remove(blockSize_ + 1);
            const std::uint64_t next = std::uint64_t{address_} + blockSize_;
            if (next < end_) {
                address_ = static_cast<std::uint32_t>(next);
                state_ = kUpRequest;
                // Each block has its own allowance of repetitions.
                repetition_ = 0;
                RequestUploadBlock();
                const std::uint32_t percent = static_cast<std::uint32_t>(std::uint64_t{address_} * kPercent / end_);
                if (percent != lastPercent_) {
                    lastPercent_ = percent;
                    RaiseProgress(static_cast<std::int32_t>(percent));
                }
                return 1;
            }
            RaiseProgress(kPercent);
            state_ = kUpDone;
            // Unlike a download, an upload needs no pause at the end: the last block is already
            // written, so the file is kept and the job is finished.
            CloseFile(1);
            FinishJob(true);
            return 0;
        }
        default:
            LogF(kLogUpload, "<!>BAD UPOLOAD STATE[ 0x%X]\n", state_);
            return FailUpload();
    }
}

// ---------------------------------------------------------------- baud switch

int CKZDravik166Type::SwitchBaud(std::uint32_t baud) {
    std::lock_guard guard(lock_);
    BeginJob(static_cast<Handler>(&CKZDravik166Type::OnBaudState), kLogJob,
             "Device Baud switching job started[ BAUD :%d ]\n", static_cast<int>(baud));
    // Both sides run the rate the code stands for: rates that share a code
    // get the code's own rate, a rate without a code 9600's.
    switchRate_ = CodeToBaud(BaudToCode(baud));
    state_ = kBaudCommand;
    // The command goes out only when this pause ends.
    ArmTimer(static_cast<std::int32_t>(profile_.firstTimerMs), state_);
    return 1;
}

int CKZDravik166Type::OnBaudState(std::int32_t code) {
    switch (state_) {
        case kBaudCommand:
            send_.Remove(CKZBuffer::kRemoveAll);
            Await(1);
            state_ = kBaudAnswer;
            // Still sent at the old rate; the port is switched after the device has acknowledged.
            SendCommand(kCmdBaud, BaudToCode(switchRate_), 0);
            ArmTimer(static_cast<std::int32_t>(profile_.baudAnswerMs), state_);
            return 1;
        case kBaudAnswer:
            if (code != kEventTimeout && CheckAnswer(kAck, true)) {
                state_ = kBaudSettle;
                std::uint32_t rate = switchRate_;
                if (Raise(kEventSetBaud, sizeof rate, &rate) < 0) {
                    // The tester has switched, the PC's side has not: no success to report.
                    LogF(kLogBaud, "<!>The port did not take %u Bd\n", rate);
                    FinishJob(false);
                    return 0;
                }
                // Changed only once the port has taken the rate, because the later waits are
                // worked out from baud_ and must match the line.
                baud_ = rate;
                // Success is held back for a pause at the new rate, so a job started from the
                // final event does not use the line at once.
                ArmTimer(static_cast<std::int32_t>(profile_.afterBaudSwitchMs), state_);
                return 1;
            }
            if (!Repeat()) {
                FinishJob(false);
                return 0;
            }
            LogF(kLogBaud, "\tRepetition\n");
            // A repetition sends the whole command again after a pause, still at the old rate,
            // since neither the port nor baud_ has changed.
            state_ = kBaudCommand;
            ArmTimer(static_cast<std::int32_t>(profile_.firstTimerMs), state_);
            return 1;
        case kBaudSettle:
            state_ = kBaudDone;
            FinishJob(true);
            return 0;
        default:
            LogF(kLogBaud, "<!>BAD BAUD STATE[ 0x%X]\n", state_);
            FinishJob(false);
            return 0;
    }
}

}  // namespace devlink::loader
