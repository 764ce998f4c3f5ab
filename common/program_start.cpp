/*
 * Starts other programs in two ways. The detached way reports only whether the start worked and
 * then lets go. The watched way keeps a QProcess that reports a failure through a callback and
 * deletes itself, which needs a running event loop in the calling thread.
 */
#include "common/program_start.h"

#include <QLatin1Char>

namespace lintor {

QString OpenerArgument(const QString& target) {
    // "-notes.pdf" becomes "./-notes.pdf", which names the same file in the working folder.
    if (target.startsWith(QLatin1Char('-'))) return QStringLiteral("./") + target;
    return target;
}

bool StartDetached(const QString& program, const QStringList& arguments, const QString& folder) {
    return QProcess::startDetached(program, arguments, folder);
}

bool OpenDocument(const QString& target, const QString& folder) {
    return StartDetached(kDesktopOpener, {OpenerArgument(target)}, folder);
}

QPointer<QProcess> StartWatched(const QString& program, const QStringList& arguments,
                                const std::function<void()>& failed) {
    // The process lives on its own: what it starts may run long after the
    // request, and it deletes itself when it ends.
    auto* process = new QProcess;
    QObject::connect(process, &QProcess::finished, process, [process, failed](int code, QProcess::ExitStatus status) {
        if ((status != QProcess::NormalExit || code != 0) && failed) failed();
        process->deleteLater();
    });
    // A program that fails to start never emits finished, so it is handled here. A crash emits
    // both signals and is left to the handler above, or `failed` would be called twice.
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        if (failed) failed();
        process->deleteLater();
    });
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QPointer<QProcess> watched(process);
    process->start(program, arguments);
    return watched;
}

}  // namespace lintor
