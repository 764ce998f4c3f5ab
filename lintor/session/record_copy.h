#pragma once
// The device link as the program's forms use it: the bound library, the
// copy of the last fetched result record, and whether TestThread is due an
// EndTestThread.
#include <array>
#include <cstdint>
#include <string>

#include "devlink/devlink.h"
#include "lintor/session/devlink_binding.h"
#include "lintor/session/reference_tables.h"

namespace lintor {

class Test_Dll {
public:
    explicit Test_Dll(DevLinkBinding& dll) : dll_(dll) {}

    DevLinkBinding& Dll() { return dll_; }

    // TestThread with the sink that receives every RESULT_MESSAGE.
    void StartTestThread(const MessageSink* sink);
    // EndTestThread, only when TestThread was called since the last one.
    void StopTestThread();
    // Fetches one record into the copy below; false when the queue was empty
    // (the texts then hold what the library left in the buffers).
    bool ReadResultRecord();

    // The copy of the last fetched record; texts cut at their first NUL.
    std::int32_t PassA = 0, ErrorCodeA = 0, PassB = 0, ErrorCodeB = 0;
    std::int32_t PassC = 0, ErrorCodeC = 0, PassD = 0, ErrorCodeD = 0;
    std::array<std::string, RESULT_TEXT_COUNT> Strings;  // StringA .. StringJ
    std::string StringPath;
    // StringPath as the library wrote it: a file path stays in the file
    // system's own bytes, only texts are decoded for the user.
    std::string PathBytes;
    bool TestThreadStarted = false;

    std::string& StringA() { return Strings[0]; }
    std::string& StringB() { return Strings[1]; }
    std::string& StringC() { return Strings[2]; }

private:
    DevLinkBinding& dll_;
};

// Cuts a text before its first NUL; a text without one stays whole.
std::string& CutAtNul(std::string& text);

// "" for a passed result, else the cause text without its help suffix.
std::string ResultErrorText(std::int32_t pass, std::int32_t code, const CauseTextTable& texts);

}  // namespace lintor
