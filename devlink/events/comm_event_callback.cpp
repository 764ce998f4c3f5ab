#include "devlink/events/comm_event_callback.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>

#include "devlink/core/location_code.h"
#include "platform/byte_order.h"
#include "devlink/events/older_texts.h"
#include "devlink/events/texts.h"

namespace devlink {
namespace {

using Body = std::span<const std::uint8_t, COMM_REPLY_BODY_SIZE>;

// Reply codes.
constexpr std::uint8_t kCodeStatus = 1;
constexpr std::uint8_t kCodeLayer1 = 2;
constexpr std::uint8_t kCodeLayer2 = 3;
constexpr std::uint8_t kCodeSpeechAnswered = 5;
constexpr std::uint8_t kCodeService = 6;
constexpr std::uint8_t kCodeSupplementary = 7;
constexpr std::uint8_t kCodeReport = 8;
constexpr std::uint8_t kCodeForwardingEntry = 14;
constexpr std::uint8_t kCodeForwardingEnd = 15;
constexpr std::uint8_t kCodeConfigured = 0x81;
constexpr std::uint8_t kCodeLineFound = 0x82;
constexpr std::uint8_t kCodeIncomingCall = 0x83;
constexpr std::uint8_t kCodeCallNumbers = 0x84;
constexpr std::uint8_t kCodeConnectionInfo = 0x85;

constexpr std::size_t kCode = 1;
constexpr std::size_t kByte2 = 2;
constexpr std::size_t kByte3 = 3;
constexpr std::size_t kByte4 = 4;

// Test status (code 1).
constexpr std::uint8_t kStatusTester1 = 1;
constexpr std::uint8_t kLastStatusWithLocation = 5;

// Layer 1 (code 2).
constexpr std::size_t kL1Restriction = 3;
constexpr std::size_t kL1Voltage = 4;
constexpr std::size_t kL1Level = 10;
constexpr std::size_t kL1ValueChars = 5;

// Call numbers (0x84): flag, then a counted text.
constexpr std::array<std::size_t, kCallNumberTexts> kCallNumberFlags{2, 31, 60};
constexpr std::size_t kCountedTextMax = 25;

// Supplementary services (code 7).
constexpr std::size_t kBlockTesterCode = 56;
constexpr std::size_t kSupplPairs = 3;
constexpr std::size_t kSupplText23Length = 11;
constexpr std::size_t kSupplText21Length = 34;
constexpr std::size_t kSupplText21Max = 20;
constexpr std::uint8_t kTesterCode21 = 21;
constexpr std::uint8_t kTesterCode23 = 23;

// Reports (code 8).
constexpr std::size_t kReportSeconds = 5;
constexpr std::size_t kReportMinutes = 6;
constexpr std::size_t kReportHours = 7;
constexpr std::size_t kReportErrors = 16;
constexpr std::size_t kReportExponent = 20;
constexpr std::size_t kReportMantissa = 21;
constexpr std::array<std::size_t, 4> kReportPercentages{58, 54, 56, 62};  // StringD .. StringG
constexpr std::size_t kBlockSetSeconds = 60;
constexpr std::size_t kBlockSetMinutes = 61;
constexpr std::size_t kBlockSetHours = 62;
constexpr int kHundred = 100;
constexpr int kHoursPerDay = 24;
constexpr int kSecondsPerMinute = 60;
constexpr int kSecondsPerHour = 3600;

// Line found (0x82).
constexpr std::size_t kLineInterface = 2;
constexpr std::size_t kLineState = 3;
constexpr std::array<std::size_t, 3> kLineNumbers{5, 6, 7};
constexpr std::size_t kLineVoltage = 8;

// Call forwarding (14, 15).
constexpr std::size_t kForwardNumber = 4;
constexpr std::size_t kForwardNumberMax = 15;
constexpr std::size_t kForwardTo = 20;
constexpr std::size_t kForwardToMax = 25;

// Incoming call (0x83).
constexpr std::size_t kCallCaller = 4;
constexpr std::size_t kCallCalled = 32;
constexpr std::size_t kCallText1 = 60;
constexpr std::size_t kCallText2 = 83;
constexpr std::size_t kCallTextMax = 20;

// Stored-test list.
constexpr std::uint8_t kListReply = 1;
constexpr std::size_t kListCount = 2;
constexpr std::size_t kListEntries = 3;

// The places of this module that report a LocationCode.
constexpr Site kSiteStatus = 1;
constexpr Site kSitePassed = 2;
constexpr Site kSiteUnexpected = 3;
constexpr Site kSiteDataCallBreak = 4;
constexpr Site kSiteRemoteEnded = 5;
constexpr Site kSiteNoConnection = 6;
constexpr Site kSiteErrorText = 7;
constexpr Site kSiteListUnasked = 8;
constexpr Site kSiteFileNotSaved = 9;
constexpr Site kSiteInterim = 10;
constexpr Site kSiteForwardingEntry = 11;
static_assert(LocationCode(LocationModule::Translation, DVLC_BERT, kSiteInterim) == RESULT_BERT_INTERIM_LOCATION,
              "the main program tells interim bit error reports by this code");

constexpr std::intptr_t kUnknownReply = -1;

enum Text { A, B, C, D, E, F, G };

std::int32_t Location(std::int32_t job, Site site) {
    return LocationCode(LocationModule::Translation, job, site);
}

void SetText(ResultRecord& record, int index, const std::string& text) {
    char* field = record.Strings[index];
    const std::size_t n = std::min(text.size(), std::size_t{RESULT_TEXT_SIZE - 1});
    std::memcpy(field, text.data(), n);
    field[n] = '\0';
}

// Pair 0 is PassA/ErrorCodeA, pair 3 PassD/ErrorCodeD.
void SetPair(ResultRecord& record, std::size_t pair, std::int32_t pass, std::int32_t error) {
    switch (pair) {
    case 0: record.PassA = pass, record.ErrorCodeA = error; break;
    case 1: record.PassB = pass, record.ErrorCodeB = error; break;
    case 2: record.PassC = pass, record.ErrorCodeC = error; break;
    case 3: record.PassD = pass, record.ErrorCodeD = error; break;
    default: break;
    }
}

void SetPath(ResultRecord& record, const char* text) {
    const std::size_t n = ::strnlen(text, RESULT_PATH_SIZE - 1);
    std::memcpy(record.StringPath, text, n);
    record.StringPath[n] = '\0';
}

// Up to `max` characters from `offset`, stopping at a NUL.
std::string Chars(Body body, std::size_t offset, std::size_t max) {
    std::string text;
    for (std::size_t i = 0; i < max && body[offset + i] != 0; ++i) text += static_cast<char>(body[offset + i]);
    return text;
}

// A length byte at `offset`, then the characters.
std::string Counted(Body body, std::size_t offset, std::size_t max) {
    return Chars(body, offset + 1, std::min<std::size_t>(body[offset], max));
}

std::string Decimal(int value) {
    return std::to_string(value);
}

template <typename... Args>
std::string Format(const char* format, Args... args) {
    char text[RESULT_PATH_SIZE];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

std::string Volts(Body body, std::size_t offset) {
    std::string text = Chars(body, offset, kL1ValueChars) + "V";
    for (char& c : text)
        if (c == ',') c = '.';
    return text;
}

// How many results a supplementary-service reply carries, by the tester's code.
std::size_t SupplementaryResults(std::uint8_t testerCode) {
    switch (testerCode) {
    case 3: return 4;
    case 5: return 3;
    case 19: return 2;
    default: return 1;
    }
}

std::string BertError(Body body) {
    return Format("BERT error[0x%.2X:0x%.2X]", body[kByte3], body[kByte4]);
}

}  // namespace

void CommEventCallback(const CommEvent* event, std::intptr_t user) {
    auto* translator = reinterpret_cast<EventTranslator*>(user);
    if (translator != nullptr) translator->OnEvent(event);
}

void EventTranslator::OnEvent(const CommEvent* event) {
    auto held = api_.Hold();
    if (event == nullptr) return;
    switch (event->type) {
    case COMM_TEST_REPLY: return OnTestReply(event->body);
    case COMM_CONNECTION: return OnConnection(*event);
    case COMM_UNSOLICITED: return OnUnsolicited(event->body);
    case COMM_STORED_TESTS: return OnStoredTests(event->body);
    case COMM_FILE_ENDED: return OnFileEnded(*event);
    case COMM_CONVERSION_RECORD: return OnConversionRecord(event->record);
    default: return;
    }
}

void EventTranslator::OnTestReply(const std::uint8_t* bodyBytes) {
    if (bodyBytes == nullptr) return;
    const Body body(bodyBytes, COMM_REPLY_BODY_SIZE);
    JobState& state = api_.State();
    const std::int32_t job = state.currentJob;
    const std::uint8_t code = body[kCode];
    ResultRecord record{};

    const auto end = [&] {
        api_.EndJob();
        api_.PostResult(record, static_cast<std::uintptr_t>(record.ErrorCodeA), job);
    };
    const auto passed = [&] {
        record.PassA = PASS_OK;
        record.ErrorCodeA = Location(job, kSitePassed);
    };
    const auto unexpected = [&] {
        record.PassA = PASS_FAILED;
        record.ErrorCodeA = Location(job, kSiteUnexpected);
        end();
    };

    if (job != DVLC_BREAK && code == kCodeStatus) {
        const std::uint8_t status = body[kByte2];
        if (status == kStatusTester1) {
            record.PassA = PASS_FAILED_WITH_CODE;
            record.ErrorCodeA = RESULT_TESTER_STATUS_1;
        } else if (status <= kLastStatusWithLocation) {
            record.PassA = PASS_FAILED;
            record.ErrorCodeA = Location(job, kSiteStatus);
        } else {
            record.PassA = PASS_FAILED;
        }
        return end();
    }

    if (code == kCodeCallNumbers) {
        for (std::size_t i = 0; i < kCallNumberTexts; ++i) {
            const std::size_t flag = kCallNumberFlags[i];
            if (body[flag] != 0) {
                const std::string text = Counted(body, flag + 1, kCountedTextMax);
                RecordText& kept = state.callNumberTexts[i];
                kept = {};
                std::memcpy(kept.data(), text.data(), text.size());
            }
            SetText(record, A + static_cast<int>(i), std::string(state.callNumberTexts[i].data()));
        }
        record.PassA = PASS_OK;
        return api_.PostResult(record, kWParamNoCode, DVLC_CONNECTED_INFO);
    }

    const auto& block = state.lastTestBlock;
    switch (job) {
    case DVLC_SET_CONFIGURATION:
    case DVLC_SPEECH_CALL:
        if (code != (job == DVLC_SET_CONFIGURATION ? kCodeConfigured : kCodeSpeechAnswered)) return unexpected();
        passed();
        return end();

    case DVLC_BREAK:
        if (code == kCodeStatus || code == kCodeConfigured || (code == kCodeReport && body[kByte2] == 0)) {
            passed();
        } else if (code == kCodeReport) {
            record.PassA = PASS_FAILED;
        } else {
            return unexpected();
        }
        return end();

    case DVLC_LAYER1:
        if (code != kCodeLayer1) return unexpected();
        SetText(record, A, Volts(body, kL1Voltage));
        SetText(record, B, RestrictionText(body[kL1Restriction]));
        SetText(record, C, Volts(body, kL1Level));
        passed();
        return end();

    case DVLC_LAYER2:
        if (code != kCodeLayer2) return unexpected();
        SetText(record, A, Format("TE  %s%s %s", body[kByte2] != 0 ? "P-MP " : "", body[kByte3] != 0 ? "P-P " : "",
                                  "DSS1"));
        passed();
        return end();

    case DVLC_DATA_CALL:
        if (code != kCodeReport) return unexpected();
        switch (state.dataCallPhase) {
        case DataCallPhase::Running:
            if (body[kByte3] != 0) {
                record.PassA = PASS_FAILED_WITH_CODE;
                record.ErrorCodeA = body[kByte4];
                SetText(record, A, BertError(body));
                return end();
            }
            // The call is up: release it; its report ends the job.
            if (handles_.BreakTest(state.connection) != 0) {
                state.dataCallPhase = DataCallPhase::BreakingOff;
                return;
            }
            record.PassA = PASS_FAILED;
            record.ErrorCodeA = Location(job, kSiteDataCallBreak);
            return end();
        case DataCallPhase::BreakingOff:
            if (body[kByte2] != 0) return;
            passed();
            return end();
        case DataCallPhase::Idle:
            record.PassA = PASS_FAILED;
            return end();
        }
        return;

    case DVLC_SERVICE:
        if (code != kCodeService) return unexpected();
        if (body[kByte2] != 0) {
            record.PassA = PASS_FAILED_WITH_CODE;
            record.ErrorCodeA = body[kByte3];
        } else {
            passed();
        }
        return end();

    case DVLC_SUPPL_SERVICE: {
        if (code != kCodeSupplementary) return unexpected();
        const std::uint8_t testerCode = block[kBlockTesterCode];
        const std::size_t count = SupplementaryResults(testerCode);
        if (testerCode == kTesterCode21) SetText(record, B, Counted(body, kSupplText21Length, kSupplText21Max));
        if (testerCode == kTesterCode23 && !profile_.olderEventTexts)
            SetText(record, A, Counted(body, kSupplText23Length, kCountedTextMax));
        for (std::size_t i = 0; i < count; ++i) {
            const char status = static_cast<char>(body[kSupplPairs + 2 * i]);
            const std::uint8_t resultCode = body[kSupplPairs + 2 * i + 1];
            std::int32_t pass = 0;
            std::int32_t error = 0;
            if (status == '*' || status == '?') {
                pass = PASS_FAILED_WITH_CODE;
                error = resultCode;
            } else if (status == '+' || status == 'p' || status == 't') {
                pass = PASS_OK;
            } else if (status == '-') {
                pass = PASS_FAILED_WITH_CODE;
                error = RESULT_SERVICE_NOT_PROVIDED;
            }
            SetPair(record, i, pass, error);
        }
        return end();
    }

    case DVLC_BERT: {
        if (code != kCodeReport) return unexpected();
        if (body[kByte3] != 0) {
            record.PassA = PASS_FAILED_WITH_CODE;
            record.ErrorCodeA = body[kByte4];
            SetText(record, A, BertError(body));
            return end();
        }
        const bool interim = body[kByte2] != 0;
        SetText(record, A, Format("%d", static_cast<std::int32_t>(platform::GetU32(body, kReportErrors))));
        const int mantissa = platform::GetU16(body, kReportMantissa);
        SetText(record, C, Format("%d.%.2d E-%d", mantissa / kHundred, mantissa % kHundred, body[kReportExponent]));
        for (std::size_t i = 0; i < kReportPercentages.size(); ++i)
            SetText(record, D + static_cast<int>(i), Format("%d%%", platform::GetU16(body, kReportPercentages[i]) / kHundred));

        int hours = body[kReportHours];
        int minutes = body[kReportMinutes];
        int seconds = body[kReportSeconds];
        if ((block[kBlockSetHours] != 0 || block[kBlockSetMinutes] != 0) && interim) {
            const int duration = block[kBlockSetHours] * kSecondsPerHour + block[kBlockSetMinutes] * kSecondsPerMinute;
            const int elapsed = hours * kSecondsPerHour + minutes * kSecondsPerMinute + seconds;
            const int remaining = std::abs(duration - elapsed);
            hours = (remaining / kSecondsPerHour) % kHoursPerDay;
            minutes = remaining / kSecondsPerMinute % kSecondsPerMinute;
            seconds = remaining % kSecondsPerMinute;
        }
        const std::string time = Format("%.2d:%.2d:%.2d", hours, minutes, seconds);
        SetText(record, B, time);
        if (interim) {
            record.PassA = PASS_OK;
            record.ErrorCodeA = Location(job, kSiteInterim);
            return api_.PostResult(record, static_cast<std::uintptr_t>(record.ErrorCodeA), job);
        }
        const std::string set =
            Format("%.2d:%.2d:%.2d", block[kBlockSetHours], block[kBlockSetMinutes], block[kBlockSetSeconds]);
        if (time == set) {
            passed();
        } else {
            record.PassA = PASS_FAILED_WITH_CODE;
            record.ErrorCodeA = RESULT_BERT_ENDED_EARLY;
        }
        return end();
    }

    case DVLC_DETECTED_LINE:
    case DVLC_SETUP_LINE:
        if (code != kCodeLineFound) return unexpected();
        SetText(record, A, LineTypeText(body[kLineInterface]));
        SetText(record, B, LineStateText(body[kLineState]));
        for (std::size_t i = 0; i < kLineNumbers.size(); ++i)
            SetText(record, C + static_cast<int>(i), Decimal(body[kLineNumbers[i]]));
        SetText(record, F, Format("%dV", platform::GetU16(body, kLineVoltage)));
        if (profile_.olderEventTexts) OlderLineFoundTexts(record, body);
        passed();
        return end();

    case DVLC_CFI:
    case DVLC_CFI_DELETE:
    case DVLC_CFI_PROVIDE:
        if (code == kCodeForwardingEntry) {
            record.PassA = PASS_OK;
            record.ErrorCodeA = Location(job, kSiteForwardingEntry);
            SetText(record, A, "14");
            SetText(record, B, Decimal(body[kByte2]));
            SetText(record, C, Decimal(body[kByte3]));
            SetText(record, D, Counted(body, kForwardNumber, kForwardNumberMax));
            SetText(record, E, Counted(body, kForwardTo, kForwardToMax));
            return api_.PostResult(record, static_cast<std::uintptr_t>(record.ErrorCodeA), job);
        }
        if (code != kCodeForwardingEnd) return unexpected();
        SetText(record, A, "15");
        switch (body[kByte2]) {
        case 0: passed(); break;
        case 1: record.PassA = PASS_CALL_FORWARDING_ACTIVE; break;
        case 2:
            record.PassA = PASS_FAILED_WITH_CODE;
            record.ErrorCodeA = body[kByte3];
            break;
        default: record.PassA = PASS_FAILED; break;
        }
        return end();

    default:
        return;
    }
}

void EventTranslator::OnConnection(const CommEvent& event) {
    JobState& state = api_.State();
    const std::int32_t job = state.currentJob;
    const bool connected = state.connection != nullptr;
    const std::string identity(state.identityText.data());
    ResultRecord record{};
    switch (event.connection.kind) {
    case COMM_REMOTE_ENDED:
        handles_.CleanUp(state.connection);
        record.PassA = PASS_FAILED;
        record.ErrorCodeA = Location(job, kSiteRemoteEnded);
        SetText(record, B, identity);
        api_.EndJob();
        return api_.PostResult(record, connected ? kWParamNoCode : kWParamRefused, DVLC_OPEN_COMM_PORT);
    case COMM_REMOTE_ESTABLISHED:
        record.PassA = PASS_OK;
        record.ErrorCodeA = connected ? 0 : Location(job, kSiteNoConnection);
        SetText(record, B, identity);
        api_.EndJob();
        return api_.PostResult(record, connected ? kWParamNoCode : kWParamRefused, DVLC_OPEN_COMM_PORT);
    case COMM_ERROR_TEXT:
        handles_.CleanUp(state.connection);
        record.PassA = PASS_FAILED;
        record.ErrorCodeA = Location(job, kSiteErrorText);
        SetText(record, A, std::string(event.connection.text, ::strnlen(event.connection.text, COMM_TEXT_SIZE)));
        SetText(record, B, identity);
        api_.EndJob();
        return api_.PostResult(record, kWParamNoCode, DVLC_OPEN_COMM_PORT);
    case COMM_IDENTITY_TEXT:
        state.identityText = {};
        std::memcpy(state.identityText.data(), event.connection.text,
                    ::strnlen(event.connection.text, state.identityText.size() - 1));
        return;
    default:
        return;
    }
}

void EventTranslator::OnUnsolicited(const std::uint8_t* bodyBytes) {
    if (bodyBytes == nullptr) return;
    const Body body(bodyBytes, COMM_REPLY_BODY_SIZE);
    ResultRecord record{};
    switch (body[kCode]) {
    case kCodeIncomingCall:
        SetText(record, A, Decimal(body[kByte2]));
        SetText(record, B, Counted(body, kCallCaller, kCountedTextMax));
        SetText(record, C, Counted(body, kCallCalled, kCountedTextMax));
        SetText(record, D, Counted(body, kCallText1, kCallTextMax));
        SetText(record, E, Counted(body, kCallText2, kCallTextMax));
        SetText(record, F, Decimal(body[kByte3]));
        if (profile_.olderEventTexts) OlderIncomingCallTexts(record, body);
        record.PassA = PASS_OK;
        return api_.PostResult(record, kWParamNoCode, DVLC_INCOMMING_CALL);
    case kCodeConnectionInfo:
        if (profile_.olderEventTexts) api_.PostResult(ConnectionInfoRecord(body), kWParamNoCode, DVLC_CONNECTION_INFO);
        return;
    default:
        return api_.PostResult(record, kWParamNoCode, kUnknownReply);
    }
}

void EventTranslator::OnStoredTests(const std::uint8_t* bodyBytes) {
    if (bodyBytes == nullptr) return;
    const Body body(bodyBytes, COMM_REPLY_BODY_SIZE);
    JobState& state = api_.State();
    const std::int32_t job = state.currentJob;
    if (job != DVLC_UPLOAD_TEST_RESULT_LIST && job != DVLC_CLEAR_TEST_RESULT) {
        ResultRecord failure{};
        failure.ErrorCodeA = Location(job, kSiteListUnasked);
        api_.PostResult(failure, static_cast<std::uintptr_t>(failure.ErrorCodeA), DVLC_UPLOADTR_TEST_RESULT);
    }
    if (body[kCode] != kListReply) return;

    const std::size_t count = std::min<std::size_t>(body[kListCount], kStoredTestEntries);
    state.storedTests = {};
    state.storedTests.count = static_cast<std::uint8_t>(count);
    ResultRecord record{};
    for (std::size_t i = 0; i < count; ++i) {
        auto& entry = state.storedTests.entries[i];
        std::memcpy(entry.data(), &body[kListEntries + i * kStoredTestEntrySize], kStoredTestEntrySize);
        if (i < RESULT_TEXT_COUNT) SetText(record, static_cast<int>(i), StoredTestEntryText(entry));
    }
    record.PassA = PASS_OK;
    api_.EndJob();
    api_.PostResult(record, kWParamNoCode, job);
}

void EventTranslator::OnFileEnded(const CommEvent& event) {
    const std::int32_t job = api_.CurrentJob();
    ResultRecord record{};
    // A protocol that brought no file is no saved file.
    if (event.saved != 0) {
        record.PassA = PASS_OK;
    } else {
        record.PassA = PASS_FAILED;
        record.ErrorCodeA = Location(DVLC_UPLOADTR_TEST_RESULT, kSiteFileNotSaved);
    }
    SetPath(record, event.path);
    if (job == DVLC_UPLOADTR_TEST_RESULT) api_.EndJob();
    api_.PostResult(record, kWParamNoCode, DVLC_UPLOADTR_TEST_RESULT);
}

void EventTranslator::OnConversionRecord(const ResultRecord* record) {
    if (api_.CurrentJob() != DVLC_COMVERV_VTM2LNT || record == nullptr) return;
    api_.Conversions().Post(*record, kWParamNoCode, DVLC_COMVERV_VTM2LNT);
}

}  // namespace devlink
