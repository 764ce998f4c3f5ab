/*
 * Resolves a reference number in two steps, from number to link in an index page and from link to
 * a file below the web pages folder, then hands that file's URL to the opener. The two Show
 * methods differ only in the index they pass.
 */
#include "lintor/desktop/help_pages.h"

#include <QDir>

#include "common/text_input.h"
#include "lintor/desktop/help_browser.h"
#include "lintor/session/reference_tables.h"

namespace lintor {

HelpPages::HelpPages(QString programDir, Opener open, Failed failed)
    : programDir_(std::move(programDir)), open_(std::move(open)), failed_(std::move(failed)) {
    // This opener answers true before the browser's fate is known; a later failure reaches the
    // copy of `failed` held here.
    if (!open_) open_ = [failed = failed_](const QUrl& url) {
        OpenInBrowser(url, failed);
        return true;
    };
}

bool HelpPages::FindHelpPage(int n, const QString& indexPath) {
    auto bytes = ReadFileBytes(indexPath.toStdString());
    if (!bytes) {
        if (failed_) failed_(indexPath);
        return false;
    }
    // An index without the reference opens nothing and says nothing.
    auto link = FindHelpLink(*bytes, n);
    if (!link) return false;
    auto target = ResolveHelpLink(QDir(programDir_).filePath(kWebPagesFolder).toStdString(), *link);
    if (!target) return false;
    const QString file = QString::fromStdString(target->path);
    QUrl url = QUrl::fromLocalFile(file);
    // Set apart from the path, because fromLocalFile would take a "#" as part of the file name.
    if (!target->fragment.empty()) url.setFragment(QString::fromStdString(target->fragment));
    if (open_(url)) return true;
    // Reached only when the opener answers false at once, which the default one never does, so it
    // reports no page twice.
    if (failed_) failed_(file);
    return false;
}

bool HelpPages::ShowHelpRef(int n) { return FindHelpPage(n, QDir(programDir_).filePath(kHelpIndexFile)); }

bool HelpPages::ShowCauseHelp(int n) { return FindHelpPage(n, QDir(programDir_).filePath(kCauseIndexFile)); }

}  // namespace lintor
