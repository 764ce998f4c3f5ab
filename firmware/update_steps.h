#pragma once
// The rules of an update that need no window: the steps, which loader
// answer belongs to which step, what a result message leads to, and the
// error values with their text.
#include <cstdint>
#include <string>
#include <string_view>

namespace firmware {

// UpdateState: the step of the update.
inline constexpr std::string_view kStateNull = "NULL";
inline constexpr std::string_view kStateDetecting = "DETECTING LINTOR";
inline constexpr std::string_view kStateUpload = "UPLOAD";  // recognised, never set
inline constexpr std::string_view kStateDownload = "DOWNLOAD";
inline constexpr std::string_view kStateComplete = "COMPLETE";

// The loader always runs at this rate.
inline constexpr std::int32_t kUpdateBaud = 57600;
// The fourth argument of FW_OpenCommport (the loader does not read it).
inline constexpr std::int32_t kOpenDivisor = 1;

// Error values shown by ShowUpdateError.
enum UpdateError : int {
    kErrorNoRecord = 1,         // FW_ReadStructure gave no record
    kErrorWrongStep = 2,        // a success or progress for another step
    kErrorFailureRecord = 3,    // the loader reported a failure
    kErrorUnknownCommand = 4,   // a command code outside the loader's
    kErrorDownloadRefused = 5,  // FW_Download refused
    kErrorOpenRefused = 6,      // FW_OpenCommport refused
    kErrorImageTooLarge = 7,    // the firmware file does not fit the handheld
};

// What the error box says besides the value, when it says more.
inline constexpr std::string_view kImageTooLargeText = "the firmware file does not fit the handheld";
inline constexpr std::string_view kEmptyImageText = "the firmware file is empty";
inline constexpr std::string_view kFileMissingText = "the firmware file is missing";
inline constexpr std::string_view kDanglingLinkText = "the firmware file is a link to a file that does not exist";
inline constexpr std::string_view kFolderText = "the firmware file is a folder";
inline constexpr std::string_view kNotRegularFileText = "the firmware file is not a regular file";
inline constexpr std::string_view kUnreadableText = "the firmware file cannot be opened";
inline constexpr std::string_view kBadContainerText = "the firmware file is not a correct .BI2 file";
inline constexpr std::string_view kNothingNewText = "the handheld already has every part of the firmware file";
inline constexpr std::string_view kNoPartNeededText = "the firmware file holds no part this handheld needs";
inline constexpr std::string_view kBadPartIdText =
    "a part of the firmware file has an identification text that cannot be read";
inline constexpr std::string_view kLineLostText = "the line to the handheld is lost";
inline constexpr std::string_view kBlockSizeText = "the handheld reports a block size that cannot be used";
inline constexpr std::string_view kFileChangedText = "the firmware file changed during the download";
inline constexpr std::string_view kFileUnreadableText = "the firmware file cannot be read";
inline constexpr std::string_view kNoAnswerText = "the handheld stopped answering";
inline constexpr std::string_view kRefusedText = "the handheld refused what the loader sent";

// The connection step's line, before the port's label (platform::ComPortLabel).
inline constexpr std::string_view kWaitingOnPortText = "Waiting for the handheld on ";

// What a result message leads to before any record is read.
enum class MessageStep {
    Drop,           // no loader is open: its late answers are not read
    Ignore,         // the loader's own close
    UnknownCommand, // error 4
    NotStarted,     // the download could not start: its record says why
    ReadRecord,
};
MessageStep StepOfMessage(std::uintptr_t command, bool loaderOpen);

// What the record read for `command` leads to: 0 the update goes on
// (LntEvent), else the error value.
int ErrorOfRecord(std::int32_t readResult, std::int32_t passA, std::string_view state, std::uintptr_t command);

// A download that could not start: the error value and what the box says
// besides it, from the record's reason (FW_REFUSED_...).
struct Refusal {
    int value;
    std::string_view cause;
};
Refusal RefusalOfRecord(std::int32_t readResult, std::int32_t reason);

// What the box of a failure record (error 3) says besides the value, from
// the record's reason (FW_FAILED_...); empty when nothing.
std::string_view CauseOfFailure(std::uintptr_t command, std::int32_t reason);

// True when `command`'s answer belongs to the step `state`; exact comparison.
bool StateMatchesEvent(std::string_view state, std::uintptr_t command);

// Whether the error box of this value names the port: the errors of the
// line to the handheld (a failure record, a port the loader refuses).
bool ErrorNamesPort(int value);

// The error box's text: two lines, the value after a blank, then the cause
// when there is one (error 7 always has its own), then the port's line when
// `portLabel` is given.
std::string UpdateErrorText(int value, std::string_view cause = {}, std::string_view portLabel = {});

}  // namespace firmware
