/*
 * Runs the PowerPC side of the device loader on top of the C166 one. Detection reads two records
 * in turn, the version record and then a list of part descriptors. A download first sends a
 * start-up block describing the part, then leaves the block transfer to the base class; a boot
 * command line is sent the same way, as a request and then a body. Timer and receive events drive
 * these handlers, which return 1 while the job goes on and 0 once it has ended. The start-up and
 * command-line exchanges share block_, so a finished exchange empties it.
 */
#include "devlink/loader/dravik_gen2.h"

#include <algorithm>
#include <cstring>

#include "devlink/loader/part_identity.h"
#include "platform/byte_order.h"

namespace devlink::loader {

namespace vr = version_record;

namespace {

constexpr std::uint32_t kDetectAnswer = 1, kDetectDone = 2;
// Both stages wait in state kDetectAnswer, so state_ alone cannot tell which record the next
// answer carries; stage_ does.
constexpr std::uint32_t kStageVersion = 0, kStageVersionTwo = 1;
constexpr std::size_t kVersionTwoSize = 2048;
// One answer byte, the 2048 bytes of the record and its check byte: 2050 bytes in all.
constexpr std::uint32_t kVersionTwoAnswerBytes = 1 + kVersionTwoSize + 1;
constexpr std::uint16_t kVersionTwoRecordVersion = 1;
constexpr std::size_t kPartCountAt = 2, kPartsAt = 3;
constexpr std::size_t kPartZeroAt = 114;  // the loader ends each entry's id text here

// The default record's PowerPC fields: two supported part ids, 6 and 0.
constexpr std::size_t kDefaultFieldAt115 = 115, kDefaultFieldAt116 = 116;
constexpr std::uint8_t kDefaultValue115 = 2, kDefaultValue116 = 1, kDefaultSupportedCount = 2, kDefaultSupportedFirst = 6;

constexpr std::uint8_t kDefaultPartId = 5;
constexpr std::size_t kHeadBlockSize = 2048;
// The start-up block: byte 0, then the descriptor, then the part's length.
constexpr std::size_t kStartUpDescriptorAt = 1;
// The length follows the descriptor directly, with no padding, because the block is built byte by
// byte and not from a struct.
constexpr std::size_t kStartUpLengthAt = kStartUpDescriptorAt + PartDescriptor::kSize;
constexpr std::uint32_t kBytesPerKilo = 1000;

// Start-up sub-states.
constexpr std::uint32_t kStartUpBegin = 0, kStartUpHead = 1, kStartUpBody = 2, kStartUpDone = 3;
// Command-line states.
constexpr std::uint32_t kLineBegin = 0, kLineHead = 1, kLineBody = 2, kLineDone = 3;

constexpr std::size_t kTextFields[] = {vr::kTypeAt, vr::kCountryAt, vr::kOptionAt, vr::kCreationAt, vr::kFileNameAt};

}  // namespace

CKZDravikGen2Type::CKZDravikGen2Type(CKZEventClient& sink, platform::Clock& clock, const LoaderProfile& profile)
    : CKZDravik166Type(sink, false, clock, profile) {}

// The timer thread has to stop here, while this class's members and overrides still exist; once
// this body has returned, a late event could reach destroyed members.
CKZDravikGen2Type::~CKZDravikGen2Type() { StopTimerThread(); }

// Hands out a copy, so the caller can go on using the list after the lock is released, even if a
// new detection replaces it.
std::vector<PartDescriptor> CKZDravikGen2Type::Parts() const {
    std::lock_guard guard(lock_);
    return parts_;
}

// No value means that there is no record of the PowerPC structure, which differs from an empty
// list, where the record names no parts. The default record gives 6 and 0.
std::optional<std::vector<std::uint8_t>> CKZDravikGen2Type::SupportedParts() const {
    std::lock_guard guard(lock_);
    if (!HasQueryRecord()) return std::nullopt;
    const std::size_t count = RecordU8(vr::kSupportedCountAt);
    std::vector<std::uint8_t> ids;
    // The count comes from the device, so the record's real size limits the loop as well; a count
    // that is too large yields a shorter list.
    for (std::size_t i = 0; i < count && vr::kSupportedAt + i < version_.size(); ++i)
        ids.push_back(version_[vr::kSupportedAt + i]);
    return ids;
}

// The flags belong to the part of the latest DownloadCode call, not to anything read during
// detection.
std::uint32_t CKZDravikGen2Type::GetCapabilityFlags(std::uint32_t mask) const { return part_.Flags() & mask; }

int CKZDravikGen2Type::GetCodeList(std::uint32_t* out, int n) const { return CodeList(out, n, true); }

// The structure field must hold the PowerPC value, or HasQueryRecord would turn the default record
// down and the queries would find nothing. The second supported id, 0, comes from the zero fill.
void CKZDravikGen2Type::DefaultVersionRecord() {
    version_.assign(vr::kDefaultSize, 0);
    platform::PutU16(version_, vr::kStructureAt, vr::kStructurePowerPc);
    platform::PutU16(version_, vr::kBlockSizeAt, vr::kDefaultBlockSize);
    version_[kDefaultFieldAt115] = kDefaultValue115;
    version_[kDefaultFieldAt116] = kDefaultValue116;
    version_[vr::kSupportedCountAt] = kDefaultSupportedCount;
    version_[vr::kSupportedAt] = kDefaultSupportedFirst;
}

// Returns 0 only for a damaged record, which makes the caller repeat the request. An intact record
// of another structure is replaced by the default one and still counts as success, so detection
// goes on.
int CKZDravikGen2Type::ParseVersion(std::size_t n, const std::uint8_t* data) {
    if (!VersionIntact(n, data)) return 0;
    const std::uint16_t structure = platform::GetU16(std::span(data, n), vr::kStructureAt);
    if (structure == vr::kStructurePowerPc) {
        StoreRecord(data, n);
        // Forces a terminator into the last byte of each text field, since the device may fill a
        // field completely and a reader would then run into the next one.
        for (std::size_t at : kTextFields) version_[at + vr::kTextField - 1] = 0;
        TakeFileName();
        return 1;
    }
    if (structure != vr::kStructureNone && structure != vr::kStructureBlank)
        LogF(kLogDetect, "<!>Unsupported version structure type [%X]. Use default\n", structure);
    // Drops the name taken from an earlier record, which would otherwise be reported beside the
    // default data.
    fileName_.clear();
    DefaultVersionRecord();
    return 1;
}

int CKZDravikGen2Type::ParseVersionTwo(std::size_t n, const std::uint8_t* data) {
    // The size test comes first because the check byte is read at index 2048, so at least 2049
    // bytes must be there.
    if (n < kVersionTwoSize + 1 || !VerifyChecksum(data, kVersionTwoSize, data[kVersionTwoSize])) {
        LogF(kLogDetect, "\tVersion CRC error\n");
        return 0;
    }
    if (platform::GetU16(std::span(data, n), 0) != kVersionTwoRecordVersion) {
        LogF(kLogDetect, "\tInfo: this device don't support version two!\n");
        return 0;
    }
    std::size_t count = data[kPartCountAt];
    if (count > kMaxParts) {
        LogF(kLogDetect, "<!>Boundary overflov reserve more memory for Gen2_PART_INFO_TYPE.\n");
        // Too many parts empties the list but does not fail the parse: detection still succeeds,
        // with no descriptors.
        count = 0;
    }
    parts_.assign(count, PartDescriptor{});
    for (std::size_t i = 0; i < count; ++i) {
        // The last entry reaches past the record: what lies beyond it is taken as zeros.
        const std::size_t at = kPartsAt + i * PartDescriptor::kSize;
        // The subtraction is unsigned, so each entry has to start within the 2048 bytes. The limit
        // on count ensures this, and a larger kMaxParts must keep to it.
        const std::size_t inside = std::min(PartDescriptor::kSize, kVersionTwoSize - at);
        std::copy_n(data + at, inside, parts_[i].bytes.begin());
        parts_[i].bytes[kPartZeroAt] = 0;
    }
    return 1;
}

// ---------------------------------------------------------------- detection

int CKZDravikGen2Type::DetectDevice() {
    std::lock_guard guard(lock_);
    // Set before the base starts the job, so that a second detection begins with the version
    // record again and not in the stage where the last one ended.
    stage_ = kStageVersion;
    return CKZDravik166Type::DetectDevice();
}

void CKZDravikGen2Type::RequestVersionTwo() {
    Await(kVersionTwoAnswerBytes);
    SendCommand(kCmdVersionTwo, kVersionArgument, kVersionArgument);
    LogF(kLogDetect, "\tRequest version two\n");
    ArmTimer(RateWait(profile_.versionTwoPerBaud, baud_, profile_.versionTwoExtraMs), state_);
}

int CKZDravikGen2Type::OnDetectState(std::int32_t code) {
    if (state_ != kDetectAnswer) return CKZDravik166Type::OnDetectState(code);
    // Tested before CheckAnswer, while the bytes are still as they came; the result serves both
    // the retry and the log below.
    const bool negative = NegativeAnswer(code);
    const bool acknowledged = code != kEventTimeout && CheckAnswer(kAck, true);
    if (stage_ == kStageVersion) {
        if (acknowledged && ParseVersion(receive_.Used(), receive_.Data())) {
            SendByte(kAck);
            // The second request gets its own full number of repetitions, whatever the first one
            // used up.
            repetition_ = 0;
            stage_ = kStageVersionTwo;
            RequestVersionTwo();
            return 1;
        }
        RetryDetection(code, negative);
        return 1;
    }
    if (acknowledged && ParseVersionTwo(receive_.Used(), receive_.Data())) {
        SendByte(kAck);
        state_ = kDetectDone;
        FinishJob(true);
        return 0;
    }
    if (code == kEventTimeout || negative) LogF(kLogDetect, "\tVersion request was't aknowledged\n");
    // Leftovers of a bad answer would be counted into the next one, so both buffers are emptied
    // before the reject byte and the new request go out.
    receive_.Remove(CKZBuffer::kRemoveAll);
    send_.Remove(CKZBuffer::kRemoveAll);
    SendByte(kReject);
    if (!Repeat()) {
        FinishJob(false);
        return 0;
    }
    LogF(kLogDetect, "\tRepetition\n");
    RequestVersionTwo();
    return 1;
}

// ---------------------------------------------------------------- download

int CKZDravikGen2Type::DownloadCode(TransferRecord* record) {
    std::lock_guard guard(lock_);
    if (record == nullptr) return 0;
    // A first byte of 0 or 0xFF marks a descriptor that was not filled in. It is replaced in the
    // caller's record too, so the caller sees the default id 5 and its commands afterwards.
    if (record->part[0] == 0 || record->part[0] == 0xFF) {
        PartDescriptor d;
        d.bytes[PartDescriptor::kIdAt] = kDefaultPartId;
        d.bytes[PartDescriptor::kReadCommandAt] = kCmdReadBlock;
        d.bytes[PartDescriptor::kWriteCommandAt] = kCmdWriteBlock;
        platform::PutU32(d.bytes, PartDescriptor::kCheckValueAt, kNotGiven);
        std::copy(d.bytes.begin(), d.bytes.end(), record->part);
    }
    part_ = PartDescriptor::FromBytes(std::span(record->part, PartDescriptor::kSize));
    partLength_ = record->length;
    // The commands must be in the record before StartDownload, which sets up the transfer from it.
    record->readCommand = part_.ReadCommand();
    record->writeCommand = part_.WriteCommand();
    if (StartDownload(record) == 0) return 0;
    // An earlier download leaves this at kStartUpDone, which would send events straight to the
    // base class and skip the start-up block.
    startUp_ = kStartUpBegin;
    return 1;
}

// Pads the content with zeros to 2048 bytes and appends the check byte, so the block is always
// 2049 bytes long. The command line "abc" gives 4 bytes with its terminator, 2044 zeros and the
// check byte at index 2048. Longer content is cut.
void CKZDravikGen2Type::BuildHeadBlock(const std::uint8_t* content, std::size_t n) {
    std::uint8_t* b = block_.GetBuffer(kHeadBlockSize + 1);
    if (b == nullptr) return;
    std::memset(b, 0, kHeadBlockSize);
    std::memcpy(b, content, std::min(n, kHeadBlockSize));
    b[kHeadBlockSize] = CalcChecksum(b, kHeadBlockSize);
    block_.SetUsed(kHeadBlockSize + 1);
}

void CKZDravikGen2Type::BuildStartUpBlock() {
    std::uint8_t content[kStartUpLengthAt + sizeof(std::uint32_t)] = {};
    std::copy(part_.bytes.begin(), part_.bytes.end(), content + kStartUpDescriptorAt);
    platform::PutU32(content, kStartUpLengthAt, partLength_);
    BuildHeadBlock(content, sizeof content);
    PartIdentity id;
    const std::string text(part_.IdText());
    // An id text that cannot be parsed is only logged; the block is already built and is sent all
    // the same.
    if (ParsePartIdString(&id, text.c_str()) == 0)
        LogF(kLogDownload, "\tTry to download part with unknown DravikIdStr(!)[ID:%.2X: '%s' ]\n", part_.Id(),
             text.c_str());
    // The size is shown in units of 1000 bytes, rounded down: 524288 bytes appear as 524.
    LogF(kLogDownload, "\tSend download startup part[ID:%.2X: V%d%.4d%.4d Size %d kiB (Signals:%.2X/%.2X) ]\n",
         part_.Id(), id.minor, id.major, id.build, static_cast<int>(partLength_ / kBytesPerKilo), part_.ReadCommand(),
         part_.WriteCommand());
}

void CKZDravikGen2Type::SendStartUpHead() {
    // Built on the first attempt only; repeated heads and the body use the same bytes.
    if (block_.Empty()) BuildStartUpBlock();
    Await(1);
    send_.Remove(CKZBuffer::kRemoveAll);
    SendCommand(kCmdStartUp, 0, 0);
    ArmTimer(RateWait(profile_.requestPerBaud, baud_, profile_.requestExtraMs), state_);
}

void CKZDravikGen2Type::SendStartUpBody() {
    Await(1);
    if (!SendBuffer(block_)) {
        FailStartUp();
        return;
    }
    // The wait grows with the block size and shrinks with a faster line, on top of a fixed share.
    // The log line below shows just the fixed share, in whole seconds.
    const std::int32_t wait =
        RateWait(std::uint64_t{block_.Used()} * profile_.startUpAckPerBaud, baud_, profile_.startUpAckMs);
    if (profile_.generation == BootGeneration::Older)
        LogF(kLogDownload, "\tSend start up body\n");
    else
        LogF(kLogDownload, "\tSend start up body(timeout : %d s)\n", static_cast<int>(profile_.startUpAckMs / 1000));
    ArmTimer(wait, state_);
}

int CKZDravikGen2Type::FailStartUp() {
    CloseFile(0);
    FinishJob(false);
    return 0;
}

// Puts the start-up exchange in front of the base class's download states. It advances startUp_
// and leaves state_ alone, so the base finds its own state unchanged when it takes over.
int CKZDravikGen2Type::OnDownloadState(std::int32_t code) {
    if (startUp_ >= kStartUpDone) return CKZDravik166Type::OnDownloadState(code);
    const bool acknowledged = code != kEventTimeout && CheckAnswer(kAck, true);
    switch (startUp_) {
        case kStartUpBegin:
            repetition_ = 0;
            startUp_ = kStartUpHead;
            SendStartUpHead();
            return 1;
        case kStartUpHead:
            if (acknowledged) {
                repetition_ = 0;
                startUp_ = kStartUpBody;
                SendStartUpBody();
                return 1;
            }
            if (!Repeat()) return FailStartUp();
            SendStartUpHead();
            return 1;
        case kStartUpBody:
            if (acknowledged) {
                block_.Remove(CKZBuffer::kRemoveAll);
                repetition_ = 0;
                startUp_ = kStartUpDone;
                LogF(kLogDownload, "\tsuccess .......................................... [  startup  ]\n");
                return CKZDravik166Type::OnDownloadState(kEventTimeout);  // the first block request, at once
            }
            if (!Repeat()) return FailStartUp();
            SendStartUpBody();
            return 1;
        default:
            LogF(kLogDownload, "<!>BAD DOWNLOAD Gen2 STATE[ 0x%X]\n", startUp_);
            return FailStartUp();
    }
}

// ---------------------------------------------------------------- command line

int CKZDravikGen2Type::SendCommandLine(const char* text) {
    std::lock_guard guard(lock_);
    commandLine_.assign(text != nullptr ? text : "");
    if (commandLine_.size() > kMaxCommandLine) commandLine_.resize(kMaxCommandLine);
    BeginJob(static_cast<Handler>(&CKZDravikGen2Type::OnCommandLineState), kLogJob,
             "Sending of PPC boot cmd line started[ <%s> ]\n", commandLine_.c_str());
    block_.Remove(CKZBuffer::kRemoveAll);  // never a block left over from another job
    ArmTimer(static_cast<std::int32_t>(profile_.firstTimerMs), state_);
    return 1;
}

void CKZDravikGen2Type::SendCommandLineHead() {
    // The terminator is part of the content. Even an empty line gives a full block, so the test
    // for an empty block holds only before the first attempt.
    if (block_.Empty())
        BuildHeadBlock(reinterpret_cast<const std::uint8_t*>(commandLine_.c_str()), commandLine_.size() + 1);
    LogF(kLogDownload, "\tSend command line request HEAD\n");
    Await(1);
    SendCommand(kCmdCommandLine, 0, 0);
    ArmTimer(RateWait(profile_.requestPerBaud, baud_, profile_.requestExtraMs), state_);
}

void CKZDravikGen2Type::SendCommandLineBody() {
    LogF(kLogDownload, "\tSend  command line BODY\n");
    Await(1);
    if (!SendBuffer(block_)) {
        FinishJob(false);
        return;
    }
    ArmTimer(RateWait(std::uint64_t{block_.Used()} * profile_.blockBytePerBaud, baud_, profile_.commandLineExtraMs),
             state_);
}

// Head and body each have their own count of repetitions. A step that runs out of them leaves the
// switch and ends the job as failed below.
int CKZDravikGen2Type::OnCommandLineState(std::int32_t code) {
    const bool acknowledged = code != kEventTimeout && CheckAnswer(kAck, true);
    switch (state_) {
        case kLineBegin:
            repetition_ = 0;
            state_ = kLineHead;
            SendCommandLineHead();
            return 1;
        case kLineHead:
            if (acknowledged) {
                repetition_ = 0;
                state_ = kLineBody;
                SendCommandLineBody();
                return 1;
            }
            if (!Repeat()) break;
            SendCommandLineHead();
            return 1;
        case kLineBody:
            if (acknowledged) {
                block_.Remove(CKZBuffer::kRemoveAll);
                repetition_ = 0;
                state_ = kLineDone;
                LogF(kLogDownload, "\tsuccess .......................................... [  cmd line ]\n");
                FinishJob(true);
                return 0;
            }
            if (!Repeat()) break;
            SendCommandLineBody();
            return 1;
        default:
            LogF(kLogDownload, "<!>BAD PCL  STATE[ 0x%X]\n", state_);
            break;
    }
    FinishJob(false);
    return 0;
}

}  // namespace devlink::loader
