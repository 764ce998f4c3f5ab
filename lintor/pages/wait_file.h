#pragma once
// Waiting, with the window alive, for a file that was just written to be
// readable, then making it read-only.
#include <QString>
#include <cstdint>

#include "platform/clock.h"

namespace lintor {

// How long a written report may stay unreadable before we give up.
inline constexpr std::uint32_t kFileReadyTimeoutMs = 10000;

enum class FileReady {
    MadeReadOnly,
    CannotMakeReadOnly,  // readable, but its permissions cannot be changed
    TimedOut,            // still not readable after the time limit
};

// Pumps events until the file can be opened, at most `timeoutMs` of `clock`.
FileReady WaitAndMakeReadOnly(const QString& path, std::uint32_t timeoutMs = kFileReadyTimeoutMs,
                              platform::Clock& clock = platform::Clock::Default());

}  // namespace lintor
