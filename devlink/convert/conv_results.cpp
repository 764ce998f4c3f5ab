// The test results of a replayed protocol: layers, services, supplementary
// services and the bit error test, decoded by the reply decoders where the
// tester stored the values as it sends them live.
#include <array>
#include <bit>

#include "devlink/convert/conv_vtm2lnt.h"
#include "devlink/convert/converter_sites.h"
#include "devlink/events/record_fields.h"
#include "devlink/events/reply_decoders.h"
#include "devlink/events/translation_sites.h"
#include "devlink/files/block_layout.h"

namespace devlink {
namespace {

using fields::Format;
using fields::Text;

// Layers() fails layer 1 on this access code, even though the block that carries it is present.
constexpr std::uint8_t kAccessUnknown = 3;  // "(UNKN)": no layer 1 to speak of
constexpr std::uint8_t kLayer2Ok[] = {1, 2};  // P_P, P_MP
// Stands for larger modes too, since Layers() clamps them to this value.
constexpr std::uint8_t kLayer2Error = 3;
// Bert() delivers this many records whether the test finished, failed or is missing from the file.
constexpr int kBertRecords = 3;

// Makes the error code of an outcome the converter judges itself, so it names the job and the
// deciding site rather than a code stored by the tester.
std::int32_t Converted(std::int32_t job, Site site) {
    return LocationCode(LocationModule::Translation, job, site);
}

// The supplementary rows: the service number and where its result is stored.
constexpr int kNone = -1;
// kNone as service passes the row's outcome on to the following row; kNone as index means no
// stored pair, which reads as not tested.
struct SupplementaryRow {
    int service;
    int index;
};
// Rows stand in delivery order, which follows neither the service numbers nor the storage indexes.
// Service 13 has no row, so a file with the block gives 25 service records. The row {kNone, 24}
// must stay directly before service 12, because its outcome goes to whichever service comes next.
constexpr std::array<SupplementaryRow, 26> kStoredRows{{
    {2, 33}, {3, 29}, {5, 1},   {0, 3},   {1, 4},   {6, 5},     {7, 6},  {9, 9},  {10, 10},
    {11, 8}, {14, 13}, {15, 34}, {4, 0},  {16, 7},  {17, 14},   {18, 16}, {19, 15}, {20, 17},
    {21, 21}, {22, 19}, {23, 30}, {kNone, 24}, {12, 25}, {8, 18}, {24, kNone}, {25, 23},
}};

// The outcome of a stored supplementary result.
decode::Outcome StoredSupplementary(std::span<const std::uint8_t> block, int index) {
    // The index counts pairs, not bytes: the status byte sits at the start of the pair and its
    // code byte right after.
    const std::size_t at = measure::kSupplementaryPairs + measure::kPairSize * static_cast<std::size_t>(index);
    const char status = static_cast<char>(fields::Byte(block, at));
    const std::uint8_t code = fields::Byte(block, at + 1);
    // The decoder for live replies decides first; only a status it doesn't know reaches the checks
    // below.
    if (const auto outcome = decode::SupplementaryStatus(status, code)) return *outcome;
    // Stored results also mark a service that was not tested.
    if (status == 'N') return {PASS_FAILED_WITH_CODE, RESULT_NOT_TESTED};
    // Supplementary() drops a held outcome that is a plain PASS_FAILED, so an unknown status in
    // the held pair can't displace the next row's own result.
    return {PASS_FAILED, LocationCode(LocationModule::ConverterSupplementary, kSubCodeConverterSupplementary,
                                      sites::kUnknownStatus)};
}

// "B" and the number of the lowest channel set, counted from 1.
std::string ChannelText(std::uint32_t channels) {
    // The zero count of an empty 32-bit mask is 32, which would show as B33.
    if (channels == 0) return "<unknown>";
    // A mask of 6 (binary 110) has one zero bit below its lowest set bit, so it gives "B2"; the
    // higher channel isn't shown.
    return "B" + std::to_string(std::countr_zero(channels) + 1);
}

}  // namespace

// Delivers exactly three records, for layer 1, layer 2 and the data call, whichever blocks the
// file holds.
void CConvVtm2Lnt::Layers() {
    const auto level = Block(measure::kLevelBlock, measure::kLevelMinimum);
    const auto access = Block(measure::kAccessBlock, measure::kAccessMinimum);
    if (level && access) {
        // A scratch record: the decoder writes its texts here, and only A to C are copied into the
        // delivered one.
        ResultRecord texts{};
        decode::Layer1Texts(*level, measure::kLevelLayout, texts);
        const bool known = fields::Byte(*access, measure::kAccessCode) != kAccessUnknown;
        Result(DVLC_LAYER1, "Layer1()", known ? PASS_OK : PASS_FAILED,
               known ? 0 : Converted(DVLC_LAYER1, sites::kConvertedFailed),
               {texts.Strings[Text::A], texts.Strings[Text::B], texts.Strings[Text::C]});
    } else {
        NotInFile(DVLC_LAYER1, "Layer1()");
    }

    // Layer 2 needs the access block alone, so it can have a result when layer 1 has none. A
    // missing block and a stored mode of 0 are treated alike.
    const std::uint8_t mode = access ? fields::Byte(*access, measure::kAccessLayer2Mode) : 0;
    if (mode != 0) {
        // A mode of 7 becomes 3, which is neither of the accepted modes, so layer 2 fails and
        // shows the text for 3.
        const std::uint8_t shown = std::min(mode, kLayer2Error);
        const bool ok = shown == kLayer2Ok[0] || shown == kLayer2Ok[1];
        Result(DVLC_LAYER2, "Layer2()", ok ? PASS_OK : PASS_FAILED,
               ok ? 0 : Converted(DVLC_LAYER2, sites::kConvertedFailed), {decode::Layer2ModeText(shown)});
    } else {
        NotInFile(DVLC_LAYER2, "Layer2()");
    }
    // The file holds no data-call result.
    NotInFile(DVLC_DATA_CALL, "DataCall()");
}

// The number of records is the same with and without the block; text A carries the service index
// in both cases.
void CConvVtm2Lnt::Services() {
    const auto block = Block(measure::kServiceBlock, measure::kServiceMinimum);
    for (std::size_t i = 0; i < measure::kServiceResults; ++i) {
        const std::string name = Format("Service( %d )", static_cast<int>(i));
        if (!block) {
            Result(DVLC_SERVICE, name, PASS_FAILED_WITH_CODE, RESULT_NOT_TESTED, {std::to_string(i)});
            continue;
        }
        const decode::Outcome outcome = decode::ServiceOutcome(*block, measure::ServicePair(i),
                                                               Converted(DVLC_SERVICE, sites::kConvertedPassed));
        Result(DVLC_SERVICE, name, outcome.pass, outcome.code, {std::to_string(i)});
    }
}

// Needs kind_ and b1Number_ from Header(), as both go into the records made here.
void CConvVtm2Lnt::Supplementary() {
    const auto block = Block(measure::kSupplementaryBlock, measure::kSupplementaryMinimum);
    std::string name;
    // A row without a service holds its outcome for the next row's service.
    bool holding = false;
    decode::Outcome held;
    for (std::size_t row = 0; row < kStoredRows.size(); ++row) {
        // Without the block the rows are the services in order, none with a result.
        const SupplementaryRow r = block ? kStoredRows[row] : SupplementaryRow{static_cast<int>(row), kNone};
        decode::Outcome outcome{PASS_FAILED_WITH_CODE, RESULT_NOT_TESTED};
        // The block is dereferenced only for a real index; without a block each row has kNone
        // here, so this line never touches an empty optional.
        if (r.index != kNone) outcome = StoredSupplementary(*block, r.index);
        if (r.service == kNone) {
            held = outcome;
            holding = true;
            continue;
        }
        // Any held outcome except plain PASS_FAILED replaces the row's own, including one that
        // says not tested. With the stored rows this lets pair 24 decide service 12 before pair 25
        // does.
        if (holding && held.pass != PASS_FAILED) outcome = held;
        holding = false;
        name = Format("Supplimentary(%d, %d)", r.service, kind_.value);
        Result(DVLC_SUPPL_SERVICE, name, outcome.pass, outcome.code,
               {std::to_string(r.service), std::to_string(kind_.value)});
    }
    const std::array<std::pair<const char*, std::string>, 4> extras{{
        {"100", b1Number_}, {"101", kNotInFileText}, {"102", "Lintor dest sub adr"}, {"103", kNotInFileText}}};
    // The name is left over from the last row, so these four records appear under service 25, and
    // the code in text A tells them apart.
    for (const auto& [code, text] : extras) Result(DVLC_SUPPL_SERVICE, name, PASS_OK, 0, {code, text});
}

void CConvVtm2Lnt::Bert() {
    const auto block = Block(measure::kBertBlock, measure::kBertMinimum);
    int made = 0;
    // A missing block and a set unavailable flag both leave made at 0, so the loop at the end
    // supplies all the records.
    if (block && fields::Byte(*block, measure::kBertUnavailable) == 0) {
        const auto at = [&](std::size_t i) { return fields::Byte(*block, i); };
        const std::uint32_t channels = fields::U32(*block, measure::kBertChannels);
        const std::string base =
            Format("BERT( %d, %d, %.2d:%.2d, <pattern>, <user pattern>, %s )", static_cast<std::int32_t>(channels),
                   kind_.value, at(measure::kBertMinutes), at(measure::kBertHours), b1Number_.c_str());
        // A failed test has one record with the stored failure code; records 2 and 3 then come
        // from the closing loop.
        if (at(measure::kBertFailed) != 0) {
            Result(DVLC_BERT, base + ":1", PASS_FAILED_WITH_CODE, at(measure::kBertFailureCode));
            made = 1;
        } else {
            Result(DVLC_BERT, base + ":1", PASS_OK, 0,
                   {"<unknown>", "<unknown>", Format("%.2d:%.2d", at(measure::kBertHours), at(measure::kBertMinutes)),
                    ChannelText(channels), std::to_string(kind_.value), kind_.name});
            Result(DVLC_BERT, base + ":2", PASS_OK, 0, {b1Number_});
            // The decoder fills this scratch record; text B of the delivered record is formatted
            // here from the block instead of taken from it.
            ResultRecord figures{};
            decode::BertFigures(*block, measure::kBertFigures, figures);
            Result(DVLC_BERT, base + ":3", PASS_OK, 0,
                   {figures.Strings[Text::A],
                    Format("%.2d:%.2d:%.2d", at(measure::kBertMinutes), at(measure::kBertHours),
                           at(measure::kBertRunSeconds)),
                    figures.Strings[Text::C], figures.Strings[Text::D], figures.Strings[Text::E],
                    figures.Strings[Text::F], figures.Strings[Text::G]});
            made = kBertRecords;
        }
    }
    // Fills up to the fixed count: after a failure made is 1, so numbers 2 and 3 are added; after
    // a full result nothing is.
    for (int i = made + 1; i <= kBertRecords; ++i) NotInFile(DVLC_BERT, Format("BERT(not availible):%d", i));
}

}  // namespace devlink
