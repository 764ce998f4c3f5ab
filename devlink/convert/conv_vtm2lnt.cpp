/*
 * Replays a loaded measurement file as a series of result records handed to a callback one at a
 * time. Load() picks a reader from the file's first bytes, and Block() then hides which reader
 * holds the data. MakeRecords() starts with Header(), which stores the service kind and the
 * numbers that later steps put into their records, so it must run first. Line() and Result() both
 * go through Record() to Deliver(), which counts and sends. Reset() and Load() must come before
 * MakeRecords() for a fresh count and fresh data.
 */
#include "devlink/convert/conv_vtm2lnt.h"

#include <array>

#include "devlink/convert/converter_sites.h"
#include "devlink/events/record_fields.h"
#include "devlink/files/block_layout.h"
#include "devlink/files/posix_file.h"
#include "devlink/files/struct_file.h"

namespace devlink {
namespace {

using fields::Format;
using fields::Text;

constexpr const char* kKindLine = CONVERSION_KIND_LINE;
constexpr const char* kKindResult = CONVERSION_KIND_RESULT;
constexpr int kFirstLine = 4;
constexpr int kDateLines = 2;

// Names of the access codes of the access block.
std::optional<const char*> AccessName(std::uint8_t code) {
    // A code outside this list gives no name; Header() then shows "(bad constant)" and marks the
    // line as failed.
    switch (code) {
    case 0: return "(S-Bus)";
    case 1: return "(U-Bus)";
    case 2: return "(POTS)";
    case 3: return "(UNKN)";
    case 4: return "(S2m)";
    case 0x80: return "UorPOTS";
    default: return std::nullopt;
    }
}

// The first bytes of a file: a structure file's header, or the start of an older measurement file.
std::optional<std::array<std::uint8_t, CStructFile::kFileHeaderSize>> ReadFileHead(const std::string& path) {
    files::PosixFile file = files::PosixFile::OpenForRead(path);
    if (!file.IsOpen()) return std::nullopt;
    std::array<std::uint8_t, CStructFile::kFileHeaderSize> head{};
    std::size_t got = 0;
    // One read may return fewer bytes than asked for, so reading goes on until the head is full.
    // End of file or an error before that gives no head, and Load() refuses the file.
    while (got < head.size()) {
        const long long n = file.ReadSome(std::span(head).subspan(got));
        if (n <= 0) return std::nullopt;
        got += static_cast<std::size_t>(n);
    }
    return head;
}

constexpr std::size_t kHeaderSizeField = 0;
constexpr std::size_t kFormatVersionField = 2;

bool IsStructureFileHead(std::span<const std::uint8_t> head) {
    // Both fields must match. Any other head, even one with only the size right, sends the file to
    // the measurement protocol reader.
    return fields::U16(head, kHeaderSizeField) == CStructFile::kFileHeaderSize &&
           fields::U32(head, kFormatVersionField) == CStructFile::kFormatVersion;
}

// A counted number of the configuration block; a length past the longest counts as the cut.
std::string ConfigNumber(std::span<const std::uint8_t> block, std::size_t offset) {
    // The length byte comes first and the characters follow it, hence the offset + 1 below.
    std::size_t length = fields::Byte(block, offset);
    if (length > measure::kConfigNumberLongest) length = measure::kConfigNumberCut;
    return fields::Chars(block, offset + 1, length);
}

using ProtocolObject = std::variant<CMeasureProtocol, old_build::CMeasureProtocol>;

ProtocolObject MakeProtocol(const Profile& profile, Notifier* notifier) {
    // The profile fixes the variant's alternative at construction; resetting or loading never
    // switches it. The object is built in place from these arguments.
    if (FixedBlockProtocols(profile))
        return ProtocolObject(std::in_place_type<old_build::CMeasureProtocol>, profile, notifier);
    return ProtocolObject(std::in_place_type<CMeasureProtocol>, profile, notifier);
}

// The protocol object's blocks count once it is finished; before, the
// structure file holds the file, if any.
std::optional<std::span<const std::uint8_t>> KeptBlock(const CMeasureProtocol& protocol, std::uint8_t id) {
    if (protocol.GetState() != CMeasureProtocol::kFinished) return std::nullopt;
    return protocol.GetBlock(id);
}

// The old object's kept blocks count whatever its state: a file without its
// second block still holds the first block's.
std::optional<std::span<const std::uint8_t>> KeptBlock(const old_build::CMeasureProtocol& protocol, std::uint8_t id) {
    return protocol.GetBlock(id);
}

}  // namespace

// A null callback is allowed: records are then counted but not sent.
CConvVtm2Lnt::CConvVtm2Lnt(CommCallback callback, std::intptr_t user, const Profile& profile, Notifier* notifier)
    : callback_(callback), user_(user), protocol_(MakeProtocol(profile, notifier)), structure_(notifier) {}

void CConvVtm2Lnt::ResetProtocol() {
    std::visit([](auto& protocol) { protocol.Reset(); }, protocol_);
}

void CConvVtm2Lnt::Reset() {
    // The structure reader and the stored numbers are left alone here: Load() empties the reader,
    // and Header() sets the numbers before they are used.
    recordCount_ = 0;
    kind_ = {kNoServiceKind, ""};
    ResetProtocol();
}

bool CConvVtm2Lnt::Load(const std::string& path) {
    // Both readers are emptied before the file is opened. Block() asks one after the other, so
    // blocks left from an earlier file could otherwise mix with the new ones, and a failed load
    // leaves no old data behind.
    structure_.Reset();
    ResetProtocol();
    const auto head = ReadFileHead(path);
    if (!head) return false;
    if (IsStructureFileHead(*head)) return structure_.Load(path) != 0;
    return std::visit([&](auto& protocol) { return protocol.Load(path) != 0; }, protocol_);
}

std::optional<std::span<const std::uint8_t>> CConvVtm2Lnt::Block(std::uint8_t id, std::size_t minimum) const {
    Bytes block;
    // A block kept by the protocol object wins, and the structure file is asked only when there is
    // none. A kept block that is too short is therefore refused below, not looked up again.
    if (const auto kept = std::visit([id](const auto& protocol) { return KeptBlock(protocol, id); }, protocol_)) {
        block = *kept;
    } else if (const auto record = structure_.FindRecord(id)) {
        block = record->Data();
    }
    // When neither reader has the block, the span is still empty and fails this check for any
    // minimum above zero. Callers can then read fields below the minimum without further checks.
    if (block.size() < minimum) return std::nullopt;
    return block;
}

void CConvVtm2Lnt::Deliver(const ResultRecord& record) {
    // Counted before the callback check, so RecordCount() is right without a receiver too.
    ++recordCount_;
    if (callback_ == nullptr) return;
    CommEvent event{};
    event.type = COMM_CONVERSION_RECORD;
    // Points at a local of Record(), so the receiver must copy what it wants to keep before it
    // returns.
    event.record = &record;
    callback_(&event, user_);
}

void CConvVtm2Lnt::Record(const char* kind, const std::string& number, const char* path, std::int32_t pass,
                          std::int32_t code, std::initializer_list<std::string> texts) {
    ResultRecord record{};
    record.PassA = pass;
    record.ErrorCodeA = code;
    int i = Text::A;
    for (const std::string& text : texts) fields::SetText(record, i++, text);
    fields::SetText(record, Text::I, kind);
    fields::SetText(record, Text::J, number);
    fields::SetPath(record, path);
    Deliver(record);
}

void CConvVtm2Lnt::Line(int line, const char* label, std::initializer_list<std::string> texts, std::int32_t pass) {
    Record(kKindLine, std::to_string(line), label, pass, 0, texts);
}

void CConvVtm2Lnt::Result(std::int32_t type, const std::string& name, std::int32_t pass, std::int32_t code,
                          std::initializer_list<std::string> texts) {
    Record(kKindResult, std::to_string(type), name.c_str(), pass, code, texts);
}

void CConvVtm2Lnt::NotInFile(std::int32_t type, const std::string& name) {
    Result(type, name, PASS_FAILED_WITH_CODE, RESULT_NOT_TESTED);
}

void CConvVtm2Lnt::MakeRecords() {
    // Without a configuration block there is no service kind or number to report with, so the
    // replay ends after the header's own error record.
    if (!Header()) return;
    Layers();
    Services();
    Supplementary();
    Bert();
}

bool CConvVtm2Lnt::Header() {
    int line = kFirstLine;
    if (const auto date = Block(measure::kDateBlock, measure::kDateMinimum)) {
        const auto at = [&](std::size_t i) { return fields::Byte(*date, i); };
        Line(line, "Date",
             {Format("%.2d-%.2d-%.2d", at(measure::kDateParts[0]), at(measure::kDateParts[1]),
                     at(measure::kDateParts[2]))});
        Line(line + 1, "Time", {Format("%.2d:%.2d:00", at(measure::kDateHour), at(measure::kDateMinute))});
    }
    // Advances even without a date block, which keeps the later line numbers fixed.
    line += kDateLines;

    const auto config = Block(measure::kConfigBlock, measure::kConfigMinimum);
    if (!config) {
        kind_ = {kNoServiceKind, ""};
        // This is the last record of such a file; date and time lines may already have gone out
        // before it.
        Result(DVLC_SERVICE, "", PASS_CONVERSION_STATE,
               LocationCode(LocationModule::ConverterLoading, kSubCodeConverterHeader, sites::kNoConfiguration));
        return false;
    }
    kind_ = ServiceKindOfIndex(fields::Byte(*config, measure::kConfigServiceKind));
    b1Number_ = ConfigNumber(*config, measure::kConfigB1Number);
    // The block holds no number of its own for B2: the B1 number stands for it.
    b2Number_ = b1Number_;
    speechNumber_ = ConfigNumber(*config, measure::kConfigSpeechNumber);
    Line(line++, "B1 Number", {b1Number_});
    Line(line++, "B2 Number", {b2Number_});
    Line(line++, "Speech Number", {speechNumber_});

    // The access lines are optional: without the block they are left out, and the replay still
    // goes on.
    if (const auto access = Block(measure::kAccessBlock, measure::kAccessMinimum)) {
        const auto name = AccessName(fields::Byte(*access, measure::kAccessCode));
        Line(line, "Connection Point #", {"1", name.value_or("(bad constant)")}, name ? PASS_OK : PASS_FAILED);
        Line(line + 1, "Termination Point Fitted", {"0", "0", "0", kNotInFileText});
    }
    return true;
}

}  // namespace devlink
