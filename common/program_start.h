#pragma once
// Starting programs and opening documents, for every Qt program of the
// suite: always with an argument list, never through a shell. A program that
// must outlive its starter is started detached; documents, folders and web
// pages go to the desktop's opener program.
#include <QPointer>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <functional>

namespace lintor {

// The desktop's opener of documents, folders and web pages.
inline constexpr char kDesktopOpener[] = "xdg-open";

// The target as the opener is given it: a name that begins with '-' is
// given as "./" + the name, so that it cannot read as an option.
QString OpenerArgument(const QString& target);

// Starts `program` on its own, in `folder` (empty: the current one). True
// when it started.
bool StartDetached(const QString& program, const QStringList& arguments = {}, const QString& folder = {});

// Hands `target` (a file, folder or URL) to the desktop's opener, detached.
// True when the opener started.
bool OpenDocument(const QString& target, const QString& folder = {});

// Starts `program` watched and without output: `failed` hears of it when it
// cannot start or ends with a failure. The process deletes itself when it
// has ended; the pointer turns null then.
QPointer<QProcess> StartWatched(const QString& program, const QStringList& arguments,
                                const std::function<void()>& failed);

}  // namespace lintor
