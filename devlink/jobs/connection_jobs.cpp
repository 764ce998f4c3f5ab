/*
 * Carries out the requests of the library's user as jobs on a single connection and posts a result
 * for them. Most jobs take the lock, check the connection, begin the job and send a command
 * through the handle functions. If the command is not sent, the job ends at once with a failure
 * post; if it is, the job stays open until the tester answers. The trace functions begin no job
 * and report directly. All of them share the job state, whose current record carries the result
 * details.
 */
#include "devlink/jobs/connection_jobs.h"

#include <cstring>
#include <string>

#include "devlink/connection/port_open_failure.h"
#include "devlink/core/location_code.h"
#include "devlink/events/record_fields.h"
#include "devlink/events/texts.h"

namespace devlink {
namespace {

// The places of these exports beyond those of job_steps.h (module 1).
constexpr Site kSiteNoMatch = 4;
constexpr Site kSiteArgument = 5;
constexpr Site kSiteClosed = 6;
constexpr Site kSiteNoTrace = 7;

constexpr std::uint8_t kResistorOn = BRI_RESISTOR_ON;
constexpr std::uint8_t kResistorOff = BRI_RESISTOR_OFF;
constexpr std::int32_t kSBusLineType = 2;  // the line type whose interface takes the resistor
// Counterpart of kSBusLineType for profiles that map line types: there the mapped code is
// compared, not the line type.
constexpr std::uint8_t kSBusInterface = 1;

// Building a std::string from a null pointer is undefined, so a null argument becomes an empty
// text.
std::string TextOf(const char* text) {
    return text != nullptr ? text : "";
}

void SetPath(ResultRecord& record, const std::string& path) {
    // One byte is kept back for the terminator; a longer path is cut, not rejected.
    const std::size_t n = std::min(path.size(), std::size_t{RESULT_PATH_SIZE - 1});
    std::memcpy(record.StringPath, path.data(), n);
    record.StringPath[n] = '\0';
}

}  // namespace

// Needs neither a connection nor an answer from the tester, so the job begins and ends within the
// call.
void ConnectionJobs::RequestDLLVersion() {
    auto held = api_.Hold();
    Mark(DVLC_DLL_VERSION, kSiteBegin);
    if (!api_.BeginJob(DVLC_DLL_VERSION)) return;
    ResultRecord& record = api_.State().currentRecord;
    // A text of RESULT_TEXT_SIZE - 1 bytes or more gets no terminator from strncpy, so the last
    // byte of the field must already be zero.
    std::strncpy(record.Strings[0], profile_.dllVersionText, RESULT_TEXT_SIZE - 1);
    api_.EndJob();
    record.PassA = PASS_OK;
    Post(kWParamNoCode, DVLC_DLL_VERSION);
}

void ConnectionJobs::RequestOpenCommport(std::int32_t port) {
    auto held = api_.Hold();
    JobState& state = api_.State();
    // Only one connection is kept. A second open is refused and the existing connection stays as
    // it is.
    if (state.connection != nullptr) {
        api_.EndJob();
        return Post(kWParamRefused, DVLC_OPEN_COMM_PORT);
    }
    Mark(DVLC_OPEN_COMM_PORT, kSiteBegin);
    if (!api_.BeginJob(DVLC_OPEN_COMM_PORT)) return;
    // Cleared before the port opens, so the identification of an earlier tester cannot pass for
    // that of the new one.
    state.identityText = {};
    Mark(DVLC_OPEN_COMM_PORT, kSiteNoConnection);
    // The connection receives the address of translator_ as its user value, so translator_ must
    // stay in place for as long as the connection can call back.
    state.connection = handles_.Open(port, nullptr, 0, &CommEventCallback, reinterpret_cast<std::intptr_t>(&translator_));
    state.callNumberTexts = {};
    if (state.connection == nullptr) {
        // Open returns only null on failure, so the reason is worked out afterwards from the port
        // and goes into field A, with the device name in the path field.
        const PortOpenFailure failure = WhyPortDoesNotOpen(port);
        fields::SetText(state.currentRecord, fields::A, failure.reason);
        SetPath(state.currentRecord, failure.device);
        Post(kWParamRefused, DVLC_OPEN_COMM_PORT);
        api_.EndJob();
    }
    // Otherwise the tester's identification and remote mode end the job.
}

// Stores the numbers and the termination choice in the job state and sends only the termination to
// the tester. The first parameter is not used.
void ConnectionJobs::SetConfiguration(const char*, std::int32_t noTermination, const char* b1Number,
                                      const char* b2Number, const char* speechNumber) {
    auto held = api_.Hold();
    JobState& state = api_.State();
    Mark(DVLC_SET_CONFIGURATION, kSiteNoConnection);
    if (state.connection == nullptr) return Post(kWParamRefused, DVLC_SET_CONFIGURATION);
    Mark(DVLC_SET_CONFIGURATION, kSiteBegin);
    if (!api_.BeginJob(DVLC_SET_CONFIGURATION)) return;
    state.configured = true;
    // The argument is a negative: 0 means that termination is wanted, any other value that it is
    // not.
    state.termination = noTermination == 0;
    state.b1Number = TextOf(b1Number);
    state.b2Number = TextOf(b2Number);
    state.speechNumber = TextOf(speechNumber);
    Mark(DVLC_SET_CONFIGURATION, kSiteCommand);
    // A result of 0 ends the job here with kWParamNoCode, not with the refusal that DetectLine
    // posts. Any other result leaves the job open.
    if (handles_.SetupTermination(state.connection, state.termination ? 1 : 0, 0) == 0) {
        api_.EndJob();
        Post(kWParamNoCode, DVLC_SET_CONFIGURATION);
    }
}

void ConnectionJobs::DetectLine() {
    auto held = api_.Hold();
    JobState& state = api_.State();
    Mark(DVLC_DETECTED_LINE, kSiteNoConnection);
    if (state.connection == nullptr) return Post(kWParamRefused, DVLC_DETECTED_LINE);
    Mark(DVLC_DETECTED_LINE, kSiteBegin);
    if (!api_.BeginJob(DVLC_DETECTED_LINE)) return;
    // The resistor goes on only if SetConfiguration has run and asked for termination; without a
    // configuration it stays off.
    const std::uint8_t resistor = state.configured && state.termination ? kResistorOn : kResistorOff;
    const LineSetup setup{LINE_DETECT, TE_SIMULATION, L1_SLAVE, ACT_L2_AUTO, DSS1, resistor, PRI_RESISTOR_75,
                          U0_L1_PROT_4B3T};
    Mark(DVLC_DETECTED_LINE, kSiteCommand);
    if (handles_.SetupLine(state.connection, &setup) == 0) {
        api_.EndJob();
        Post(kWParamRefused, DVLC_DETECTED_LINE);
    }
}

// The resistor follows from the line type alone; the termination stored by SetConfiguration plays
// no part here.
void ConnectionJobs::SetupLine(std::int32_t lineType) {
    auto held = api_.Hold();
    JobState& state = api_.State();
    const std::uint8_t code =
        profile_.mapLineTypes ? InterfaceCodeOfLineType(lineType) : static_cast<std::uint8_t>(lineType);
    Mark(DVLC_SETUP_LINE, kSiteNoConnection);
    if (state.connection == nullptr) return PostLocation(DVLC_SETUP_LINE);
    Mark(DVLC_SETUP_LINE, kSiteBegin);
    if (!api_.BeginJob(DVLC_SETUP_LINE)) return;
    // The test depends on the profile, because the numbers differ. Without mapping, line type 2 is
    // sent as code 2 and gets the resistor, while line type 1 does not. With mapping, any line
    // type whose code comes out as 1 gets it.
    const bool sBus = profile_.mapLineTypes ? code == kSBusInterface : lineType == kSBusLineType;
    const LineSetup setup{code, profile_.setupLineMode, L1_SLAVE, ACT_L2_AUTO, DSS1,
                          sBus ? kResistorOn : kResistorOff, PRI_RESISTOR_75, U0_L1_PROT_4B3T};
    Mark(DVLC_SETUP_LINE, kSiteCommand);
    if (handles_.SetupLine(state.connection, &setup) == 0) {
        api_.EndJob();
        PostLocation(DVLC_SETUP_LINE);
    }
}

// What is sent depends on the job being broken: an open closes the connection, a line detection
// breaks the configuration, and anything else, including no job at all, breaks the test.
void ConnectionJobs::Break() {
    auto held = api_.Hold();
    JobState& state = api_.State();
    Mark(DVLC_BREAK, kSiteNoConnection);
    if (state.connection == nullptr) return Post(kWParamRefused, DVLC_BREAK);
    // Must be read before BeginJob, which makes the break itself the current job.
    const std::int32_t broken = api_.CurrentJob();
    Mark(DVLC_BREAK, kSiteBegin);
    if (!api_.BeginJob(DVLC_BREAK)) return;
    ResultRecord& record = state.currentRecord;

    if (broken == DVLC_OPEN_COMM_PORT) {
        Mark(DVLC_BREAK, kSiteClosed);
        record.PassA = PASS_OK;
        handles_.Close(state.connection);
        // Close has destroyed the connection, so the pointer must go too. It also lets
        // RequestOpenCommport open a port again.
        state.connection = nullptr;
        api_.EndJob();
        return PostLocation(DVLC_BREAK);
    }
    Mark(DVLC_BREAK, kSiteCommand);
    const std::int32_t sent = broken == DVLC_DETECTED_LINE ? handles_.BreakConfiguration(state.connection)
                                                           : handles_.BreakTest(state.connection);
    if (sent == 0) {
        api_.EndJob();
        record.PassA = PASS_FAILED;
        PostLocation(DVLC_BREAK);
    }
    // Otherwise the tester's answer to the break ends job 4.
}

// Requests the list of stored tests, not a single result, so the command carries index 0 and no
// target path.
void ConnectionJobs::UploadTRL() {
    auto held = api_.Hold();
    JobState& state = api_.State();
    Mark(DVLC_UPLOAD_TEST_RESULT_LIST, kSiteNoConnection);
    if (state.connection == nullptr) return Post(kWParamRefused, DVLC_UPLOAD_TEST_RESULT_LIST);
    Mark(DVLC_UPLOAD_TEST_RESULT_LIST, kSiteBegin);
    if (!api_.BeginJob(DVLC_UPLOAD_TEST_RESULT_LIST)) return;
    const TrCommand list{0, TR_LIST, 0};
    Mark(DVLC_UPLOAD_TEST_RESULT_LIST, kSiteCommand);
    if (handles_.StoredTest(state.connection, &list) == 0) {
        api_.EndJob();
        return PostLocation(DVLC_UPLOAD_TEST_RESULT_LIST);
    }
    // Reached only once the request is on its way. Clearing the target keeps the path of an
    // earlier UploadTR from applying to the list; a failed request leaves these fields untouched.
    state.uploadTarget.clear();
    state.dataCallPhase = DataCallPhase::Idle;
    state.lastTestBlock = {};
}

// Returns the entry's first byte, which is the index the tester expects, not the position in the
// list: a match at position 2 whose first byte is 7 gives 7. The first match wins. An empty
// optional means no match, as 0 may be a real index. The entry must not be null.
std::optional<std::uint8_t> ConnectionJobs::FindStoredTest(const char* entry) const {
    const StoredTestList& list = api_.State().storedTests;
    // The second bound keeps the loop inside the array even if the count is larger than the table.
    for (std::size_t i = 0; i < list.count && i < kStoredTestEntries; ++i) {
        if (StoredTestEntryText(list.entries[i]) == entry) return list.entries[i][0];
    }
    return std::nullopt;
}

// Shared body of UploadTR and ClearTR. Arguments are checked before the connection, so a null
// entry is reported as such even when no port is open. The target path matters only for an upload,
// which is why ClearTR can pass null.
void ConnectionJobs::StoredTestJob(std::int32_t job, const char* entry, std::uint8_t command,
                                   const char* targetPath) {
    auto held = api_.Hold();
    JobState& state = api_.State();
    Mark(job, kSiteArgument);
    if (entry == nullptr || (command == TR_UPLOAD && targetPath == nullptr)) return PostLocation(job);
    Mark(job, kSiteNoConnection);
    if (state.connection == nullptr) return Post(kWParamRefused, job);
    Mark(job, kSiteBegin);
    if (!api_.BeginJob(job)) return;

    Mark(job, kSiteNoMatch);
    const std::optional<std::uint8_t> index = FindStoredTest(entry);
    if (!index) {
        // The job has already begun by the time of the lookup, so it must be ended here or it
        // would stay the current one.
        api_.EndJob();
        return PostLocation(job);
    }
    const TrCommand tr{0, command, *index};
    Mark(job, kSiteCommand);
    const std::int32_t sent = command == TR_UPLOAD ? handles_.UploadTR(state.connection, &tr, targetPath)
                                                   : handles_.StoredTest(state.connection, &tr);
    if (sent == 0) {
        api_.EndJob();
        return PostLocation(job);
    }
    // Set only after the upload was sent, so a failed attempt keeps the previous target.
    if (command == TR_UPLOAD) state.uploadTarget = targetPath;
}

void ConnectionJobs::UploadTR(const char* entry, const char* targetPath) {
    StoredTestJob(DVLC_UPLOADTR_TEST_RESULT, entry, TR_UPLOAD, targetPath);
}

void ConnectionJobs::ClearTR(const char* entry) {
    StoredTestJob(DVLC_CLEAR_TEST_RESULT, entry, TR_CLEAR, nullptr);
}

// No connection check is needed: the handle functions return 0 for a null connection, and the
// record then goes out without PASS_OK.
void ConnectionJobs::TraceOn(const char* path) {
    auto held = api_.Hold();
    JobState& state = api_.State();
    state.currentRecord = {};
    // Drops a trace that is still running before a new one is created.
    handles_.QDVCancel(state.connection);
    // The path is only remembered here; TraceOff saves the trace to it. A null path becomes empty,
    // which TraceOff takes as no trace.
    state.traceTarget = TextOf(path);
    Mark(DVLC_TRACE_ON, kSiteCommand);
    if (handles_.QDVCreate(state.connection, nullptr) != 0) {
        state.currentRecord.ErrorCodeA = 0;
        state.currentRecord.PassA = PASS_OK;
    }
    Post(kWParamNoCode, DVLC_TRACE_ON);
}

// Posts with kWParamNoCode in every case, so success shows only in the record: PASS_OK and the
// saved path. Without a target, or when saving fails, the record stays empty and only the marked
// site differs.
void ConnectionJobs::TraceOff() {
    auto held = api_.Hold();
    JobState& state = api_.State();
    state.currentRecord = {};
    if (state.traceTarget.empty()) {
        Mark(DVLC_TRACE_OFF, kSiteNoTrace);
    } else if (handles_.QDVSave(state.connection, state.traceTarget.c_str()) != 0) {
        state.currentRecord.PassA = PASS_OK;
        SetPath(state.currentRecord, state.traceTarget);
    } else {
        Mark(DVLC_TRACE_OFF, kSiteCommand);
    }
    Post(kWParamNoCode, DVLC_TRACE_OFF);
}

}  // namespace devlink
