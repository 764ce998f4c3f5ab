#include "tools/launcher/launch_target.h"

#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <string>

#include "common/program_start.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"

namespace launcher {

namespace {
// Reads at most `limit` bytes of a descriptor (fewer only at the end of the file).
std::optional<std::string> ReadAtMost(int fd, std::size_t limit) {
    std::string bytes(limit, '\0');
    std::size_t got = 0;
    while (got < limit) {
        const ssize_t n = ::read(fd, bytes.data() + got, limit - got);
        if (n < 0) return std::nullopt;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return bytes;
}
}  // namespace

Target TargetOfArguments(const QStringList& arguments) {
    return Target{arguments.join(QLatin1Char(' ')), kExitOpened};
}

Target TargetOfSettingsFile() {
    // A folder, FIFO or device by that name counts as no settings file.
    const platform::UniqueFd fd(platform::OpenRegularFile(kSettingsFileName));
    if (!fd.IsOpen()) return Target{{}, kExitNoSettingsFile};
    const auto bytes = ReadAtMost(fd.Get(), kMaxSettingsLineLength);
    if (!bytes || bytes->empty()) return Target{{}, kExitNoSettingsLine};
    std::string line = bytes->substr(0, bytes->find('\n'));
    // The target is a C string to the system: it ends at a NUL byte.
    line = line.substr(0, line.find('\0'));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return Target{QFile::decodeName(QByteArray::fromStdString(line)), kExitOpened};
}

void OpenTarget(const QString& target) {
    const QFileInfo file(QDir::current(), target);
    if (!target.isEmpty() && file.isFile() && file.isExecutable()) {
        lintor::StartDetached(file.absoluteFilePath(), {}, QDir::currentPath());
        return;
    }
    lintor::OpenDocument(target, QDir::currentPath());
}

}  // namespace launcher
