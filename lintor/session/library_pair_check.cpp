/*
 * Runs the check program on a generation's folder and turns the way it ends into a failure or
 * nothing. The tests go from start to time-out, crash, exit code and version, each relying on the
 * ones before it. The caller is blocked meanwhile.
 */
#include "lintor/session/library_pair_check.h"

#include <QDir>
#include <QProcess>
#include <QStringList>

#include "devlink/devlink.h"
#include "common/devlink_by_name.h"
#include "lintor/session/library_pair.h"

namespace lintor {

namespace {
constexpr int kExitUnusable = 1;
}

const char* ExpectedPairVersion(int generation) {
    return generation == kGenerationOlder ? DEVLINK_VERSION_OLD_BUILD : DEVLINK_VERSION_NEW_BUILD;
}

std::optional<PairCheckFailure> CheckLibraryPair(const QString& checker, const QString& programDir, int generation) {
    const QDir folder(QDir(programDir).filePath(PairFolder(generation)));
    const QString devlink = folder.filePath(kDevLinkLibraryName);
    QProcess check;
    check.start(checker, {folder.path()});
    if (!check.waitForStarted()) return PairCheckFailure{checker, "the check program cannot be started"};
    if (!check.waitForFinished(kPairCheckTimeoutMs)) {
        // The second wait lets the killed process end before `check` is destroyed.
        check.kill();
        check.waitForFinished();
        return PairCheckFailure{devlink, "the library did not finish loading"};
    }
    // Tested before the exit code, which means nothing after a crash.
    if (check.exitStatus() != QProcess::NormalExit) return PairCheckFailure{devlink, "the library crashed while loading"};
    const QStringList lines = QString::fromLocal8Bit(check.readAllStandardOutput()).split('\n');
    // The program's first line names the file and its second the reason; with fewer lines the
    // general message below applies.
    if (check.exitCode() == kExitUnusable && lines.size() >= 2) return PairCheckFailure{lines[0], lines[1]};
    if (check.exitCode() != 0) return PairCheckFailure{checker, QString("the check ended with code %1").arg(check.exitCode())};
    const QString expected = ExpectedPairVersion(generation);
    // split returns at least one element even for empty output, so lines[0] exists.
    if (lines[0] != expected)
        return PairCheckFailure{devlink, QString("it answers version %1 where this generation's answers %2")
                                             .arg(lines[0], expected)};
    return std::nullopt;
}

}  // namespace lintor
