/*
 * Sorts the loader's result messages and words the error box, with functions that work from their
 * arguments alone and keep no state. StepOfMessage looks at the command first; the record read
 * after that goes to ErrorOfRecord, which asks StateMatchesEvent about the step, or to
 * RefusalOfRecord when the download could not start. RefusalOfRecord and CauseOfFailure supply the
 * cause that UpdateErrorText puts below the value.
 */
#include "firmware/update_steps.h"

#include "devlink/devlink.h"
#include "platform/port_map.h"

namespace firmware {

MessageStep StepOfMessage(std::uintptr_t command, bool loaderOpen) {
    // A closed loader has freed its records: reading would only find none.
    if (!loaderOpen) return MessageStep::Drop;
    // Close and none are picked out before the range test, so their results do not depend on where
    // their codes lie.
    if (command == DVLC_FW_CLOSE_COMM_PORT) return MessageStep::Ignore;
    if (command == DVLC_NONE) return MessageStep::NotStarted;
    // Both ends of the range count as known. A code inside it that StateMatchesEvent has no case
    // for still gets its record read, and a success for it then ends as kErrorWrongStep.
    if (command < DVLC_FW_OPEN_COMM_PORT || command > DVLC_FW_START) return MessageStep::UnknownCommand;
    return MessageStep::ReadRecord;
}

int ErrorOfRecord(std::int32_t readResult, std::int32_t passA, std::string_view state, std::uintptr_t command) {
    if (readResult != 0) return kErrorNoRecord;
    // Tested before the step, so a failure record gives 3 in whatever step it arrives. Only a
    // success or progress can give 2: PASS_OK for DVLC_FW_DOWNLOAD while the state is "UPLOAD"
    // does.
    if (passA != PASS_OK && passA != PASS_FIRMWARE_PROGRESS) return kErrorFailureRecord;
    return StateMatchesEvent(state, command) ? 0 : kErrorWrongStep;
}

Refusal RefusalOfRecord(std::int32_t readResult, std::int32_t reason) {
    // Without a record `reason` says nothing, so the box shows value 4 with no cause.
    if (readResult != 0) return {kErrorUnknownCommand, {}};
    switch (reason) {
        // The one reason with a value of its own, 7; the others share 4 and differ only in their
        // text.
        case FW_REFUSED_IMAGE_TOO_LARGE: return {kErrorImageTooLarge, kImageTooLargeText};
        case FW_REFUSED_EMPTY_IMAGE: return {kErrorUnknownCommand, kEmptyImageText};
        case FW_REFUSED_FILE_MISSING: return {kErrorUnknownCommand, kFileMissingText};
        case FW_REFUSED_DANGLING_LINK: return {kErrorUnknownCommand, kDanglingLinkText};
        case FW_REFUSED_FOLDER: return {kErrorUnknownCommand, kFolderText};
        case FW_REFUSED_NOT_REGULAR_FILE: return {kErrorUnknownCommand, kNotRegularFileText};
        case FW_REFUSED_UNREADABLE: return {kErrorUnknownCommand, kUnreadableText};
        case FW_REFUSED_BAD_CONTAINER: return {kErrorUnknownCommand, kBadContainerText};
        case FW_REFUSED_NOTHING_NEW: return {kErrorUnknownCommand, kNothingNewText};
        case FW_REFUSED_NO_PART_NEEDED: return {kErrorUnknownCommand, kNoPartNeededText};
        case FW_REFUSED_BAD_PART_ID: return {kErrorUnknownCommand, kBadPartIdText};
        case FW_REFUSED_LINE_LOST: return {kErrorUnknownCommand, kLineLostText};
        case FW_REFUSED_BLOCK_SIZE: return {kErrorUnknownCommand, kBlockSizeText};
        default: return {kErrorUnknownCommand, {}};
    }
}

std::string_view CauseOfFailure(std::uintptr_t command, std::int32_t reason) {
    switch (reason) {
        // These three causes hold for every command, so they are settled before the command is
        // looked at.
        case FW_FAILED_LINE_LOST: return kLineLostText;
        case FW_FAILED_NO_ANSWER: return kNoAnswerText;
        case FW_FAILED_REFUSED: return kRefusedText;
        default: break;
    }
    // Only a download reads the file.
    if (command != DVLC_FW_DOWNLOAD) return {};
    if (reason == FW_FAILED_FILE_CHANGED) return kFileChangedText;
    if (reason == FW_FAILED_FILE_UNREADABLE) return kFileUnreadableText;
    return {};
}

bool StateMatchesEvent(std::string_view state, std::uintptr_t command) {
    switch (command) {
        case DVLC_FW_OPEN_COMM_PORT: return state == kStateDetecting;
        case DVLC_FW_UPLOAD: return state == kStateUpload;
        case DVLC_FW_DOWNLOAD: return state == kStateDownload;
        case DVLC_FW_START: return state == kStateComplete;
        default: return false;
    }
}

bool ErrorNamesPort(int value) { return value == kErrorFailureRecord || value == kErrorOpenRefused; }

std::string UpdateErrorText(int value, std::string_view cause, std::string_view portLabel) {
    // Value 7 gets its text even when the caller passes no cause; a cause that is passed is kept.
    if (value == kErrorImageTooLarge && cause.empty()) cause = kImageTooLargeText;
    std::string text = "There has been an Error in the update process\r\nError Value = " + std::to_string(value);
    if (!cause.empty()) text += "\r\n" + std::string(cause);
    if (!portLabel.empty()) text += "\r\n" + std::string(platform::kPortLineText) + std::string(portLabel);
    return text;
}

}  // namespace firmware
