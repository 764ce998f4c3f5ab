/*
 * Turns connection events into result records and posts them through the job API. An event enters
 * through the callback, whose user value is the translator, and goes by its type to one handler
 * while the job API's lock is held. Test replies pass on to the reply decoders; the other kinds
 * are translated here. The shared JobState keeps the identity text and the stored-test list from
 * one event to later ones. Where a result carries the running job's number, that number is copied
 * before the job is ended.
 */
#include "devlink/events/comm_event_callback.h"

#include <cstring>
#include <span>
#include <string>

#include "devlink/connection/reply_layout.h"
#include "devlink/core/location_code.h"
#include "devlink/events/older_texts.h"
#include "devlink/events/record_fields.h"
#include "devlink/events/reply_decoders.h"
#include "devlink/events/texts.h"
#include "devlink/events/translation_sites.h"

namespace devlink {
namespace {

using fields::Counted;
using fields::SetText;
using fields::Text;

// Posted in place of a job number when an unsolicited reply has a code that OnUnsolicited does not
// know.
constexpr std::intptr_t kUnknownReply = -1;

std::int32_t Location(std::int32_t job, Site site) {
    return LocationCode(LocationModule::Translation, job, site);
}

// The length is fixed, not measured, so the pointer must lead to COMM_REPLY_BODY_SIZE readable
// bytes. The callers rule out null first.
std::span<const std::uint8_t> Body(const std::uint8_t* bytes) {
    return {bytes, COMM_REPLY_BODY_SIZE};
}

}  // namespace

void CommEventCallback(const CommEvent* event, std::intptr_t user) {
    // The value is the translator's address, as DevlinkLibrary passes it to the converter. The
    // translator must therefore outlive whatever delivers events with it; a zero value drops the
    // event.
    auto* translator = reinterpret_cast<EventTranslator*>(user);
    if (translator != nullptr) translator->OnEvent(event);
}

void EventTranslator::OnEvent(const CommEvent* event) {
    // Taken before the state is read and held until the handler returns, so ending a job and
    // posting its result cannot be split by another holder of the lock.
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
    decode::ReplyContext reply(api_, handles_, Body(bodyBytes));
    decode::DecodeReply(routes_, reply);
}

void EventTranslator::OnConnection(const CommEvent& event) {
    JobState& state = api_.State();
    // Job, connection and identity are copied up front, because state is a reference and the
    // CleanUp and EndJob calls below could change what it shows.
    const std::int32_t job = state.currentJob;
    const bool connected = state.connection != nullptr;
    const std::string identity(state.identityText.data());
    ResultRecord record{};
    switch (event.connection.kind) {
    case COMM_REMOTE_ENDED:
        handles_.CleanUp(state.connection);
        record.PassA = PASS_FAILED;
        record.ErrorCodeA = Location(job, sites::kRemoteEnded);
        SetText(record, Text::B, identity);
        api_.EndJob();
        return api_.PostResult(record, connected ? kWParamNoCode : kWParamRefused, DVLC_OPEN_COMM_PORT);
    case COMM_REMOTE_ESTABLISHED:
        record.PassA = PASS_OK;
        // Without a connection in the state, PassA still says OK. The location code here and the
        // refused wParam below are what mark the case.
        record.ErrorCodeA = connected ? 0 : Location(job, sites::kNoConnection);
        SetText(record, Text::B, identity);
        api_.EndJob();
        return api_.PostResult(record, connected ? kWParamNoCode : kWParamRefused, DVLC_OPEN_COMM_PORT);
    case COMM_ERROR_TEXT:
        handles_.CleanUp(state.connection);
        record.PassA = PASS_FAILED;
        record.ErrorCodeA = Location(job, sites::kErrorText);
        // The length is bounded because a text that fills its field may have no NUL. SetText then
        // cuts it to the record's field.
        SetText(record, Text::A, std::string(event.connection.text, ::strnlen(event.connection.text, COMM_TEXT_SIZE)));
        SetText(record, Text::B, identity);
        api_.EndJob();
        return api_.PostResult(record, kWParamNoCode, DVLC_OPEN_COMM_PORT);
    case COMM_IDENTITY_TEXT:
        // Only stores the text; later connection events report it in StringB. Clearing first
        // removes the tail of a longer earlier text, and copying at most size - 1 bytes keeps a
        // closing NUL.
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
    const auto body = Body(bodyBytes);
    ResultRecord record{};
    switch (body[wire::kBodyCode]) {
    case wire::kCodeIncomingCall:
        SetText(record, Text::A, std::to_string(body[wire::kCallFirstNumber]));
        SetText(record, Text::B, Counted(body, wire::kCallCaller, wire::kCountedTextMax));
        SetText(record, Text::C, Counted(body, wire::kCallCalled, wire::kCountedTextMax));
        SetText(record, Text::D, Counted(body, wire::kCallText1, wire::kCallTextMax));
        SetText(record, Text::E, Counted(body, wire::kCallText2, wire::kCallTextMax));
        SetText(record, Text::F, std::to_string(body[wire::kCallSecondNumber]));
        // Adds StringG to StringJ for the older build, leaving the texts set above as they are.
        if (profile_.olderEventTexts) OlderIncomingCallTexts(record, body);
        record.PassA = PASS_OK;
        return api_.PostResult(record, kWParamNoCode, DVLC_INCOMMING_CALL);
    case wire::kCodeConnectionInfo:
        // Only the older build reports connection information; the new one drops the reply without
        // a result.
        if (profile_.olderEventTexts) api_.PostResult(ConnectionInfoRecord(body), kWParamNoCode, DVLC_CONNECTION_INFO);
        return;
    default:
        return api_.PostResult(record, kWParamNoCode, kUnknownReply);
    }
}

void EventTranslator::OnStoredTests(const std::uint8_t* bodyBytes) {
    if (bodyBytes == nullptr) return;
    const auto body = Body(bodyBytes);
    JobState& state = api_.State();
    const std::int32_t job = state.currentJob;
    if (job != DVLC_UPLOAD_TEST_RESULT_LIST && job != DVLC_CLEAR_TEST_RESULT) {
        ResultRecord failure{};
        failure.ErrorCodeA = Location(job, sites::kListUnasked);
        api_.PostResult(failure, static_cast<std::uintptr_t>(failure.ErrorCodeA), DVLC_UPLOADTR_TEST_RESULT);
    }
    // A body of any other kind carries no list, so the stored entries stay as they were.
    if (body[wire::kBodyCode] != wire::kListReply) return;

    // The count comes from the tester, so it is capped at the array's size; the loop would
    // otherwise write past the entries.
    const std::size_t count = std::min<std::size_t>(body[wire::kListCount], kStoredTestEntries);
    state.storedTests = {};
    state.storedTests.count = static_cast<std::uint8_t>(count);
    ResultRecord record{};
    for (std::size_t i = 0; i < count; ++i) {
        auto& entry = state.storedTests.entries[i];
        std::memcpy(entry.data(), &body[wire::kListEntries + i * kStoredTestEntrySize], kStoredTestEntrySize);
        // Every entry up to the cap is kept in the state, but the record has only
        // RESULT_TEXT_COUNT text fields, so later entries get no text.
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
        // The code names the upload job even if another job is running, matching the job number
        // the result is posted under.
        record.ErrorCodeA = Location(DVLC_UPLOADTR_TEST_RESULT, sites::kFileNotSaved);
    }
    fields::SetPath(record, event.path);
    // A file that ends during some other job still posts its result but must not end that job.
    if (job == DVLC_UPLOADTR_TEST_RESULT) api_.EndJob();
    api_.PostResult(record, kWParamNoCode, DVLC_UPLOADTR_TEST_RESULT);
}

void EventTranslator::OnConversionRecord(const ResultRecord* record) {
    // Records that arrive after the conversion job has ended, or while another job runs, are
    // dropped so they cannot pass for results of that job.
    if (api_.CurrentJob() != DVLC_COMVERV_VTM2LNT || record == nullptr) return;
    api_.Conversions().Post(*record, kWParamNoCode, DVLC_COMVERV_VTM2LNT);
}

}  // namespace devlink
