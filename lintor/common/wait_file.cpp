/*
 * Polls until a file can be opened, then takes its write permission away, while the program's
 * events keep running between tries.
 */
#include "lintor/common/wait_file.h"

#include <QCoreApplication>
#include <QThread>

#include "lintor/common/file_access.h"

namespace lintor {

namespace {
constexpr unsigned long kPollMs = 20;
}

FileReady WaitAndMakeReadOnly(const QString& path, std::uint32_t timeoutMs, platform::Clock& clock) {
    const std::string file = path.toStdString();
    const std::uint64_t start = clock.NowMs();
    for (;;) {
        if (CanOpenFile(file)) return MakeReadOnly(file) ? FileReady::MadeReadOnly : FileReady::CannotMakeReadOnly;
        // Tested after the open, so even a timeout of 0 makes one try.
        if (clock.NowMs() - start >= timeoutMs) return FileReady::TimedOut;
        QCoreApplication::processEvents();
        QThread::msleep(kPollMs);
    }
}

}  // namespace lintor
