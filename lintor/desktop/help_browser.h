#pragma once
// Shows a help page in the desktop's browser through the desktop's opener
// program, watched: when the opener cannot be started or gives up (no
// browser installed, or every browser refused to run, as some do for root),
// `failed` hears of it with the page's file, so the user can be told.
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QUrl>
#include <functional>

#include "common/program_start.h"

namespace lintor {

// Starts `opener` with the URL. When it cannot start, or ends with a
// failure, `failed` hears of it with the local file the URL names. Returns
// the opener's process, which deletes itself when it has ended.
QPointer<QProcess> OpenInBrowser(const QUrl& url, const std::function<void(const QString& file)>& failed,
                   const QString& opener = kDesktopOpener);

}  // namespace lintor
