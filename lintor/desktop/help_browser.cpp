/*
 * Hands the URL to the opener; the callback holds copies of `failed` and the file, since it can
 * run after the return.
 */
#include "lintor/desktop/help_browser.h"

#include "common/program_start.h"

namespace lintor {

QPointer<QProcess> OpenInBrowser(const QUrl& url, const std::function<void(const QString& file)>& failed, const QString& opener) {
    const QString file = url.toLocalFile();
    return StartWatched(opener, {url.toString()}, [failed, file] {
        if (failed) failed(file);
    });
}

}  // namespace lintor
