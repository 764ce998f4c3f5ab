/*
 * Opens the help page for a number: the index file is read, the number's link is found in it and
 * resolved against the web pages folder, and the result goes to the opener. The two public lookups
 * differ only in their index file. Each step that fails returns false and nothing is opened.
 */
#include "lintor/main/help_pages.h"

#include <QDesktopServices>
#include <QDir>

#include "lintor/common/text_input.h"
#include "lintor/main/reference_tables.h"

namespace lintor {

HelpPages::HelpPages(QString programDir, Opener open)
    : programDir_(std::move(programDir)),
      open_(open ? std::move(open) : [](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

bool HelpPages::FindHelpPage(int n, const QString& indexPath) {
    auto bytes = ReadFileBytes(indexPath.toStdString());
    if (!bytes) return false;
    auto link = FindHelpLink(*bytes, n);
    if (!link) return false;
    auto target = ResolveHelpLink(QDir(programDir_).filePath(kWebPagesFolder).toStdString(), *link);
    if (!target) return false;
    QUrl url = QUrl::fromLocalFile(QString::fromStdString(target->path));
    // The fragment is set separately, since fromLocalFile would take a # as part of the file name.
    if (!target->fragment.empty()) url.setFragment(QString::fromStdString(target->fragment));
    return open_(url);
}

bool HelpPages::ShowHelpRef(int n) { return FindHelpPage(n, QDir(programDir_).filePath(kHelpIndexFile)); }

bool HelpPages::ShowCauseHelp(int n) { return FindHelpPage(n, QDir(programDir_).filePath(kCauseIndexFile)); }

}  // namespace lintor
