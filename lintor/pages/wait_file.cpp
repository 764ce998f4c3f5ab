/*
 * Polls until a file can be opened, then makes it read-only, handling window events between
 * attempts.
 */
#include "lintor/pages/wait_file.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>
#include <limits>

#include "common/file_access.h"
#include "common/gui_time.h"

namespace lintor {

namespace {
constexpr int kPollMs = 20;
}

FileReady WaitAndMakeReadOnly(const QString& path, std::uint32_t timeoutMs, platform::Clock& clock) {
    const std::string file = path.toStdString();
    const std::uint64_t start = clock.NowMs();
    // GuiTime::Ms gets an int, so a larger limit is capped first: 4000000000 becomes 2147483647.
    const std::uint64_t limit = static_cast<std::uint64_t>(GuiTime::Ms(static_cast<int>(std::min<std::uint32_t>(timeoutMs, std::numeric_limits<int>::max()))));
    for (;;) {
        // Trying the file before the clock gives it one attempt even with a limit of 0.
        if (CanOpenFile(file)) return MakeReadOnly(file) ? FileReady::MadeReadOnly : FileReady::CannotMakeReadOnly;
        if (clock.NowMs() - start >= limit) return FileReady::TimedOut;
        QCoreApplication::processEvents();
        QThread::msleep(static_cast<unsigned long>(GuiTime::Ms(kPollMs)));
    }
}

}  // namespace lintor
