/*
 * Stands between the program's forms and the device library: it runs the library's test thread,
 * pulls one result record at a time into plain members, and turns a failed result into display
 * text. ReadResultRecord lends the library local buffers, then cuts each text with CutAtNul and
 * decodes it from Windows-1252 to UTF-8. ResultErrorText builds on ErrorText from the reference
 * tables.
 */
#include "lintor/session/record_copy.h"

#include <cstring>

#include "common/cp1252.h"
#include "lintor/pages/report.h"

namespace lintor {

namespace {
// Buffers one byte longer than the record's fields: a field the library
// fills to the last byte still ends in a NUL here.
constexpr std::size_t kTextBufferSize = RESULT_TEXT_SIZE + 1;
constexpr std::size_t kPathBufferSize = RESULT_PATH_SIZE + 1;
}  // namespace

std::string& CutAtNul(std::string& text) {
    if (std::size_t nul = text.find('\0'); nul != std::string::npos) text.erase(nul);
    return text;
}

std::string ResultErrorText(std::int32_t pass, std::int32_t code, const CauseTextTable& texts) {
    if (pass == PASS_OK) return "";
    std::string text = ErrorText(code, texts);
    const std::size_t suffix = std::strlen(report::kHelpSuffix);
    // ErrorText ends with kHelpSuffix for known and unknown causes alike, so dropping that many
    // characters leaves the bare message, as in "Error 16 : Normal call clearing".
    return text.size() >= suffix ? text.substr(0, text.size() - suffix) : text;
}

void Test_Dll::StartTestThread(const MessageSink* sink) {
    dll_.TestThread(sink);
    TestThreadStarted = true;
}

void Test_Dll::StopTestThread() {
    if (TestThreadStarted) dll_.EndTestThread();
    TestThreadStarted = false;
}

bool Test_Dll::ReadResultRecord() {
    std::array<std::array<char, kTextBufferSize>, RESULT_TEXT_COUNT> texts;
    std::array<char, kPathBufferSize> path;
    for (auto& t : texts) {
        std::memset(t.data(), ' ', RESULT_TEXT_SIZE);
        t[RESULT_TEXT_SIZE] = '\0';
    }
    std::memset(path.data(), ' ', RESULT_PATH_SIZE);
    path[RESULT_PATH_SIZE] = '\0';
    std::int32_t available = 0;
    dll_.ReadStructureFunction()(&available, &PassA, &ErrorCodeA, &PassB, &ErrorCodeB, &PassC, &ErrorCodeC, &PassD,
                                 &ErrorCodeD, texts[0].data(), texts[1].data(), texts[2].data(), texts[3].data(),
                                 texts[4].data(), texts[5].data(), texts[6].data(), texts[7].data(), texts[8].data(),
                                 texts[9].data(), path.data());
    for (std::size_t i = 0; i < RESULT_TEXT_COUNT; ++i) {
        // Taking the full field length first keeps a text that fills its field without a NUL;
        // CutAtNul then drops the NUL and the leftover blanks behind it.
        std::string raw(texts[i].data(), RESULT_TEXT_SIZE);
        Strings[i] = Cp1252ToUtf8(CutAtNul(raw));
    }
    std::string raw(path.data(), RESULT_PATH_SIZE);
    PathBytes = CutAtNul(raw);
    StringPath = Cp1252ToUtf8(PathBytes);
    return available != 0;
}

}  // namespace lintor
