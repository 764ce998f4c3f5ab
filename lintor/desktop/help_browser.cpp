#include "lintor/desktop/help_browser.h"

#include <QProcess>

namespace lintor {

QPointer<QProcess> OpenInBrowser(const QUrl& url, const std::function<void(const QString& file)>& failed, const QString& opener) {
    // The process lives on its own: a browser may run in it long after the
    // help request, and it deletes itself when it ends.
    auto* process = new QProcess;
    const QString file = url.toLocalFile();
    QObject::connect(process, &QProcess::finished, process, [process, failed, file](int code, QProcess::ExitStatus status) {
        if ((status != QProcess::NormalExit || code != 0) && failed) failed(file);
        process->deleteLater();
    });
    QObject::connect(process, &QProcess::errorOccurred, process, [process, failed, file](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        if (failed) failed(file);
        process->deleteLater();
    });
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    QPointer<QProcess> watched(process);
    process->start(opener, {url.toString()});
    return watched;
}

}  // namespace lintor
