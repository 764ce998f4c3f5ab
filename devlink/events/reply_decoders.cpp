/*
 * Decodes a tester reply into a result record. A table maps the running job and the reply's code
 * to a decoder, which fills the record in its ReplyContext and then ends the job and posts, posts
 * an interim result, or waits for the next reply. Some decoders also depend on JobState: the last
 * test block, the data-call phase and the kept call numbers. The older build's table is the new
 * one with a few rows put ahead. The value decoders near the end take plain bytes, flags or a
 * layout and touch no job state.
 */
#include "devlink/events/reply_decoders.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

#include "devlink/connection/tester_test_block_layout.h"
#include "devlink/events/older_texts.h"
#include "devlink/events/texts.h"
#include "devlink/events/translation_sites.h"

namespace devlink::decode {
namespace {

using fields::Counted;
using fields::Format;
using fields::SetText;
using fields::Text;

constexpr const char* kTerminalPrefix = "TE  ";
constexpr const char* kProtocolName = "DSS1";
constexpr int kHundred = 100;
constexpr int kHoursPerDay = 24;
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;

// How many results a supplementary-service reply carries, by the tester's code.
std::size_t SupplementaryResults(std::uint8_t testerCode) {
    // The count is a number of status and code pairs. It must not exceed four, because result i
    // goes to pair i and the record has pairs A to D only.
    switch (testerCode) {
    case 3: return 4;
    case 5: return 3;
    case 19: return 2;
    default: return 1;
    }
}
constexpr std::uint8_t kTesterCode21 = 21;
constexpr std::uint8_t kTesterCode23 = 23;

// Both bytes appear as two-digit hex: class 1 with code 10 gives "BERT error[0x01:0x0A]".
std::string BertError(const ReplyContext& r) {
    return Format("BERT error[0x%.2X:0x%.2X]", r.At(wire::kReportErrorClass), r.At(wire::kReportErrorCode));
}

// A failed call test: PassA 2 with the tester's error code and its text.
void BertFailed(ReplyContext& r) {
    r.record.PassA = PASS_FAILED_WITH_CODE;
    r.record.ErrorCodeA = r.At(wire::kReportErrorCode);
    SetText(r.record, Text::A, BertError(r));
    r.End();
}

// ---- one decoder per (job, reply code) ----

void TestStatus(ReplyContext& r) {
    const std::uint8_t status = r.At(wire::kStatusValue);
    // This one status has a fixed result code, so it is tested before the range check, which could
    // otherwise claim it. Statuses above the range fail without a code being set here.
    if (status == wire::kStatusTester1) {
        r.record.PassA = PASS_FAILED_WITH_CODE;
        r.record.ErrorCodeA = RESULT_TESTER_STATUS_1;
    } else if (status <= wire::kLastStatusWithLocation) {
        r.record.PassA = PASS_FAILED;
        r.record.ErrorCodeA = r.Location(sites::kStatus);
    } else {
        r.record.PassA = PASS_FAILED;
    }
    r.End();
}

void CallNumbers(ReplyContext& r) {
    for (std::size_t i = 0; i < kCallNumberTexts; ++i) {
        const std::size_t flag = wire::kCallNumberFlags[i];
        // A zero flag means the reply brings no new text for this number. The text kept from an
        // earlier reply is then shown again, so the record holds the latest known value of each.
        if (r.At(flag) != 0) {
            const std::string text = Counted(r.body, flag + 1, wire::kCountedTextMax);
            RecordText& kept = r.state.callNumberTexts[i];
            // Clearing first stops a short number from keeping the tail of a longer one. The copy
            // below does not check the size, so RecordText must have room for kCountedTextMax
            // characters and a NUL.
            kept = {};
            std::memcpy(kept.data(), text.data(), text.size());
        }
        SetText(r.record, Text::A + static_cast<int>(i), std::string(r.state.callNumberTexts[i].data()));
    }
    r.record.PassA = PASS_OK;
    // Posted under its own job number and without End, so the running job goes on waiting for its
    // real result.
    r.api.PostResult(r.record, kWParamNoCode, DVLC_CONNECTED_INFO);
}

void PassedAndEnd(ReplyContext& r) {
    r.Passed();
    r.End();
}

// A break answered by a report passes only when the test was over.
void BreakReport(ReplyContext& r) {
    if (r.At(wire::kReportInterim) == 0) {
        r.Passed();
    } else {
        r.record.PassA = PASS_FAILED;
    }
    r.End();
}

void Layer1(ReplyContext& r) {
    Layer1Texts(r.body, wire::kLayer1Reply, r.record);
    PassedAndEnd(r);
}

void Layer2(ReplyContext& r) {
    SetText(r.record, Text::A,
            Layer2FlagsText(r.At(wire::kLayer2MultipointFlag) != 0, r.At(wire::kLayer2PointFlag) != 0));
    PassedAndEnd(r);
}

void DataCall(ReplyContext& r) {
    // A data call takes two steps. The first good report means the call is up, and the decoder
    // asks for its release; the report that follows the release ends the job as passed.
    switch (r.state.dataCallPhase) {
    case DataCallPhase::Running:
        if (r.At(wire::kReportErrorClass) != 0) return BertFailed(r);
        // The call is up: release it; its report ends the job.
        if (r.handles.BreakTest(r.state.connection) != 0) {
            // The phase changes only once the break was accepted, which a non-zero return means.
            // OnEvent holds the lock throughout, so the release report cannot be translated before
            // the new phase is set.
            r.state.dataCallPhase = DataCallPhase::BreakingOff;
            return;
        }
        r.record.PassA = PASS_FAILED;
        r.record.ErrorCodeA = r.Location(sites::kDataCallBreak);
        return r.End();
    case DataCallPhase::BreakingOff:
        // Interim reports may still arrive while the call is being released. They are ignored, and
        // only a final one passes the job.
        if (r.At(wire::kReportInterim) != 0) return;
        return PassedAndEnd(r);
    case DataCallPhase::Idle:
        r.record.PassA = PASS_FAILED;
        return r.End();
    }
}

void Service(ReplyContext& r) {
    // The location code goes in as the code for a pass; on a failure ServiceOutcome returns the
    // tester's cause instead.
    const Outcome outcome = ServiceOutcome(r.body, wire::kServiceReply, r.Location(sites::kPassed));
    fields::SetPair(r.record, 0, outcome.pass, outcome.code);
    r.End();
}

// The results and tester code 21's text; the older tester sends no text for code 23.
void SupplementaryPairs(ReplyContext& r) {
    // The reply is read by the code in the last test block, not by a code of its own. That block
    // must therefore still be the one this reply answers.
    const std::uint8_t testerCode = r.state.lastTestBlock[blocks::kSupplementaryCode];
    if (testerCode == kTesterCode21)
        SetText(r.record, Text::B, Counted(r.body, wire::kSupplementaryText21, wire::kSupplementaryText21Max));
    const std::size_t count = SupplementaryResults(testerCode);
    // Each result takes two bytes, a status character and a code. Tester code 5 has three results,
    // so the statuses lie at offsets 0, 2 and 4 from the first pair and the codes at 1, 3 and 5.
    for (std::size_t i = 0; i < count; ++i) {
        const char status = static_cast<char>(r.At(wire::kSupplementaryPairs + 2 * i));
        const std::uint8_t code = r.At(wire::kSupplementaryPairs + 2 * i + 1);
        // The live reply also marks a failure with a code by "*".
        std::optional<Outcome> outcome = SupplementaryStatus(status, code);
        if (!outcome && status == '*') outcome = Outcome{PASS_FAILED_WITH_CODE, code};
        // A status character that neither check knows counts as failed with code 0.
        const Outcome result = outcome.value_or(Outcome{PASS_FAILED, 0});
        fields::SetPair(r.record, i, result.pass, result.code);
    }
    r.End();
}

void Supplementary(ReplyContext& r) {
    if (r.state.lastTestBlock[blocks::kSupplementaryCode] == kTesterCode23)
        SetText(r.record, Text::A, Counted(r.body, wire::kSupplementaryText23, wire::kCountedTextMax));
    // Must come last: it ends the job and posts the record, so a text set afterwards would not be
    // in the result.
    SupplementaryPairs(r);
}

void Bert(ReplyContext& r) {
    if (r.At(wire::kReportErrorClass) != 0) return BertFailed(r);
    const bool interim = r.At(wire::kReportInterim) != 0;
    // Fills StringA, StringC and the percentages from StringD on. StringB is left for the time
    // worked out below.
    BertFigures(r.body, wire::kBertReport, r.record);

    const auto& block = r.state.lastTestBlock;
    int hours = r.At(wire::kReportHours);
    int minutes = r.At(wire::kReportMinutes);
    int seconds = r.At(wire::kReportSeconds);
    // With a set duration, an interim report shows the time left instead of the time run. A test
    // set to 15 minutes that has run 4:10 gives 900 - 250 = 650 seconds, shown as 00:10:50.
    if ((block[blocks::kBertSetHours] != 0 || block[blocks::kBertSetMinutes] != 0) && interim) {
        const int duration =
            block[blocks::kBertSetHours] * kSecondsPerHour + block[blocks::kBertSetMinutes] * kSecondsPerMinute;
        const int elapsed = hours * kSecondsPerHour + minutes * kSecondsPerMinute + seconds;
        // Past the set end the difference turns negative; abs shows the overrun instead, so 905
        // seconds of 900 gives 00:00:05.
        const int remaining = std::abs(duration - elapsed);
        // Hours wrap at a day to stay within a clock time: 25 hours left shows as 01.
        hours = (remaining / kSecondsPerHour) % kHoursPerDay;
        minutes = remaining / kSecondsPerMinute % kSecondsPerMinute;
        seconds = remaining % kSecondsPerMinute;
    }
    const std::string time = Format("%.2d:%.2d:%.2d", hours, minutes, seconds);
    SetText(r.record, Text::B, time);
    if (interim) {
        r.record.PassA = PASS_OK;
        r.record.ErrorCodeA = r.Location(sites::kInterim);
        // Leaves the job running, so the next report is decoded here again.
        return r.PostInterim();
    }
    const std::string set = Format("%.2d:%.2d:%.2d", block[blocks::kBertSetHours], block[blocks::kBertSetMinutes],
                                   block[blocks::kBertSetSeconds]);
    // In the final report the time is the one run, since the countdown applies to interim reports
    // only. The texts must match exactly: 00:14:59 against a set 00:15:00 is a failure with the
    // code below.
    if (time == set) {
        r.Passed();
    } else {
        r.record.PassA = PASS_FAILED_WITH_CODE;
        r.record.ErrorCodeA = RESULT_BERT_ENDED_EARLY;
    }
    r.End();
}

void LineFoundTexts(ReplyContext& r) {
    SetText(r.record, Text::A, LineTypeText(r.At(wire::kLineInterface)));
    SetText(r.record, Text::B, LineStateText(r.At(wire::kLineState)));
    for (std::size_t i = 0; i < wire::kLineNumbers.size(); ++i)
        SetText(r.record, Text::C + static_cast<int>(i), std::to_string(r.At(wire::kLineNumbers[i])));
    // The voltage is a 16-bit value with the low byte first: bytes 40 and 0 give "40V".
    SetText(r.record, Text::F, Format("%dV", fields::U16(r.body, wire::kLineVoltage)));
}

void LineFound(ReplyContext& r) {
    LineFoundTexts(r);
    PassedAndEnd(r);
}

void OlderLineFound(ReplyContext& r) {
    LineFoundTexts(r);
    // Overwrites StringA and StringB with plain decimal bytes, so it has to run after
    // LineFoundTexts; StringC to StringF stay.
    OlderLineFoundTexts(r.record, r.body);
    PassedAndEnd(r);
}

void ForwardingEntry(ReplyContext& r) {
    r.record.PassA = PASS_OK;
    r.record.ErrorCodeA = r.Location(sites::kForwardingEntry);
    SetText(r.record, Text::A, "14");
    SetText(r.record, Text::B, std::to_string(r.At(wire::kForwardType)));
    SetText(r.record, Text::C, std::to_string(r.At(wire::kForwardService)));
    SetText(r.record, Text::D, Counted(r.body, wire::kForwardNumber, wire::kForwardNumberMax));
    SetText(r.record, Text::E, Counted(r.body, wire::kForwardTo, wire::kForwardToMax));
    // One reply carries one entry and more may follow, so the job stays open until ForwardingEnd.
    r.PostInterim();
}

void ForwardingEnd(ReplyContext& r) {
    SetText(r.record, Text::A, "15");
    // Only status 2 brings a cause from the tester. Status 1 has its own PassA value, and any
    // status above 2 is a plain failure.
    switch (r.At(wire::kForwardStatus)) {
    case 0: r.Passed(); break;
    case 1: r.record.PassA = PASS_CALL_FORWARDING_ACTIVE; break;
    case 2:
        r.record.PassA = PASS_FAILED_WITH_CODE;
        r.record.ErrorCodeA = r.At(wire::kForwardCause);
        break;
    default: r.record.PassA = PASS_FAILED; break;
    }
    r.End();
}

// Rows of one job come before the kAnyJob rows of the same code.
constexpr std::array kNewBuildRoutes{
    ReplyRoute{DVLC_BREAK, wire::kCodeStatus, PassedAndEnd},
    ReplyRoute{DVLC_BREAK, wire::kCodeConfigured, PassedAndEnd},
    ReplyRoute{DVLC_BREAK, wire::kCodeReport, BreakReport},
    ReplyRoute{kAnyJob, wire::kCodeStatus, TestStatus},
    ReplyRoute{kAnyJob, wire::kCodeCallNumbers, CallNumbers},
    ReplyRoute{DVLC_SET_CONFIGURATION, wire::kCodeConfigured, PassedAndEnd},
    ReplyRoute{DVLC_SPEECH_CALL, wire::kCodeSpeechAnswered, PassedAndEnd},
    ReplyRoute{DVLC_LAYER1, wire::kCodeLayer1, Layer1},
    ReplyRoute{DVLC_LAYER2, wire::kCodeLayer2, Layer2},
    ReplyRoute{DVLC_DATA_CALL, wire::kCodeReport, DataCall},
    ReplyRoute{DVLC_SERVICE, wire::kCodeService, Service},
    ReplyRoute{DVLC_SUPPL_SERVICE, wire::kCodeSupplementary, Supplementary},
    ReplyRoute{DVLC_BERT, wire::kCodeReport, Bert},
    ReplyRoute{DVLC_DETECTED_LINE, wire::kCodeLineFound, LineFound},
    ReplyRoute{DVLC_SETUP_LINE, wire::kCodeLineFound, LineFound},
    ReplyRoute{DVLC_CFI, wire::kCodeForwardingEntry, ForwardingEntry},
    ReplyRoute{DVLC_CFI, wire::kCodeForwardingEnd, ForwardingEnd},
    ReplyRoute{DVLC_CFI_DELETE, wire::kCodeForwardingEntry, ForwardingEntry},
    ReplyRoute{DVLC_CFI_DELETE, wire::kCodeForwardingEnd, ForwardingEnd},
    ReplyRoute{DVLC_CFI_PROVIDE, wire::kCodeForwardingEntry, ForwardingEntry},
    ReplyRoute{DVLC_CFI_PROVIDE, wire::kCodeForwardingEnd, ForwardingEnd},
};

// The older tester's replies that decode differently; every other row is the new build's.
constexpr std::array kOlderRows{
    ReplyRoute{DVLC_SUPPL_SERVICE, wire::kCodeSupplementary, SupplementaryPairs},
    ReplyRoute{DVLC_DETECTED_LINE, wire::kCodeLineFound, OlderLineFound},
    ReplyRoute{DVLC_SETUP_LINE, wire::kCodeLineFound, OlderLineFound},
};

// `first` ahead of `then`: the first row of a (job, code) wins.
template <std::size_t N, std::size_t M>
constexpr std::array<ReplyRoute, N + M> Ahead(const std::array<ReplyRoute, N>& first,
                                              const std::array<ReplyRoute, M>& then) {
    // Both tables are kept whole, so a replaced row is still present further back but is not
    // reached, because the search takes the first match.
    std::array<ReplyRoute, N + M> routes{};
    std::copy(first.begin(), first.end(), routes.begin());
    std::copy(then.begin(), then.end(), routes.begin() + N);
    return routes;
}
constexpr auto kOldBuildRoutes = Ahead(kOlderRows, kNewBuildRoutes);

}  // namespace

// ---- value decoders ----

std::string Volts(Bytes bytes, std::size_t offset) {
    // Reads up to kLayer1ValueChars characters, stopping early at a NUL, and turns a decimal comma
    // into a point: "4,5" becomes "4.5V".
    std::string text = fields::Chars(bytes, offset, kLayer1ValueChars) + "V";
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

void Layer1Texts(Bytes bytes, const Layer1Layout& layout, ResultRecord& record) {
    SetText(record, Text::A, Volts(bytes, layout.voltage));
    SetText(record, Text::B, RestrictionText(fields::Byte(bytes, layout.restriction)));
    SetText(record, Text::C, Volts(bytes, layout.level));
}

std::string Layer2FlagsText(bool multipoint, bool pointToPoint) {
    // Each mode text ends in a space and the format adds another, so multipoint alone gives "TE
    // P-MP  DSS1" with two spaces before the protocol name.
    return Format("%s%s%s %s", kTerminalPrefix, multipoint ? "P-MP " : "", pointToPoint ? "P-P " : "", kProtocolName);
}

std::string Layer2ModeText(std::uint8_t mode) {
    constexpr std::array<const char*, 4> kModes{"", "P_P", "P_MP", "ERROR"};
    // The index is capped at the last entry, so mode 3 and anything above it read as "ERROR"
    // instead of reaching past the array. Mode 2 gives "TE  P_MP DSS1".
    return Format("%s%s %s", kTerminalPrefix, kModes[std::min<std::size_t>(mode, kModes.size() - 1)], kProtocolName);
}

Outcome ServiceOutcome(Bytes bytes, const ServiceLayout& layout, std::int32_t passedCode) {
    if (fields::Byte(bytes, layout.failed) != 0) return {PASS_FAILED_WITH_CODE, fields::Byte(bytes, layout.cause)};
    return {PASS_OK, passedCode};
}

std::optional<Outcome> SupplementaryStatus(char status, std::uint8_t code) {
    switch (status) {
    case '+':
    case 'p':
    case 't': return Outcome{PASS_OK, 0};
    case '-': return Outcome{PASS_FAILED_WITH_CODE, RESULT_SERVICE_NOT_PROVIDED};
    case '?': return Outcome{PASS_FAILED_WITH_CODE, code};
    // No value means the character is not known here. The caller decides what that means, as
    // SupplementaryPairs does for "*".
    default: return std::nullopt;
    }
}

void BertFigures(Bytes bytes, const BertFiguresLayout& layout, ResultRecord& record) {
    SetText(record, Text::A, Format("%d", static_cast<std::int32_t>(fields::U32(bytes, layout.errors))));
    // The mantissa is sent in hundredths: 123 with exponent 6 is written as "1.23 E-6". The
    // two-digit fraction keeps 105 as 1.05, not 1.5.
    const int mantissa = fields::U16(bytes, layout.mantissa);
    SetText(record, Text::C,
            Format("%d.%.2d E-%d", mantissa / kHundred, mantissa % kHundred, fields::Byte(bytes, layout.exponent)));
    // Percentages also come in hundredths and the division drops the rest, so 9987 shows as 99%.
    // Each further entry in the layout takes the next text field after StringD.
    for (std::size_t i = 0; i < layout.percentages.size(); ++i)
        SetText(record, Text::D + static_cast<int>(i),
                Format("%d%%", fields::U16(bytes, layout.percentages[i]) / kHundred));
}

// ---- the live table ----

std::int32_t ReplyContext::Location(Site site) const {
    return LocationCode(LocationModule::Translation, job, site);
}

void ReplyContext::End() {
    // The job is ended before its result is posted, so a caller who reacts to the result does not
    // find the old job still running. The posted number is the context's own copy, which EndJob
    // does not touch.
    api.EndJob();
    api.PostResult(record, static_cast<std::uintptr_t>(record.ErrorCodeA), job);
}

void ReplyContext::PostInterim() {
    // Same post as in End but with the job left running; a decoder that calls this expects another
    // reply.
    api.PostResult(record, static_cast<std::uintptr_t>(record.ErrorCodeA), job);
}

void ReplyContext::Passed() {
    // Only fills the record. A passed result also carries a location code in ErrorCodeA, so a
    // non-zero code alone does not mean failure; PassA decides.
    record.PassA = PASS_OK;
    record.ErrorCodeA = Location(sites::kPassed);
}

void ReplyContext::Unexpected() {
    record.PassA = PASS_FAILED;
    record.ErrorCodeA = Location(sites::kUnexpected);
    End();
}

// The spans refer to constant tables that live as long as the library, so the translator can keep
// the result.
std::span<const ReplyRoute> ReplyRoutes(const Profile& profile) {
    if (profile.olderEventTexts) return kOldBuildRoutes;
    return kNewBuildRoutes;
}

void DecodeReply(std::span<const ReplyRoute> routes, ReplyContext& reply) {
    const std::uint8_t code = reply.At(wire::kBodyCode);
    const auto find = [&](std::int32_t job) {
        return std::find_if(routes.begin(), routes.end(),
                            [&](const ReplyRoute& r) { return r.job == job && r.code == code; });
    };
    // The job's own row wins over the row for any job. During a break, a status reply thus goes to
    // PassedAndEnd, while in other jobs it goes to TestStatus.
    auto route = find(reply.job);
    if (route == routes.end()) route = find(kAnyJob);
    if (route != routes.end()) return route->decode(reply);
    // No row fits. A job that has rows of its own was waiting for some other code, so it is ended
    // as failed; for a job without rows the reply is ignored and nothing is posted.
    const bool jobHasRows =
        std::any_of(routes.begin(), routes.end(), [&](const ReplyRoute& r) { return r.job == reply.job; });
    if (jobHasRows) reply.Unexpected();
}

}  // namespace devlink::decode
