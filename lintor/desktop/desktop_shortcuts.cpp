#include "lintor/desktop/desktop_shortcuts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "common/program_start.h"
#include "platform/replace_file.h"

namespace lintor {

namespace {

enum class Where { Desktop, Menu };
enum class Kind {
    Program,   // started itself
    Folder,    // opened by the desktop's opener
    Document,  // likewise, and only when the program folder holds it
};

struct Shortcut {
    Where where;
    const char* name;
    const char* target;  // below the program folder
    Kind kind;
};

constexpr Shortcut kShortcuts[] = {
    {Where::Desktop, "Lintor Test Results Directory", "Corvane_Lintor_Tests/", Kind::Folder},
    {Where::Desktop, "Lintor", "Lintor", Kind::Program},
    {Where::Menu, "Lintor", "Lintor", Kind::Program},
    {Where::Menu, "Lintor-Quick_Reference_Guide", "Manuals/Quick_Reference_Guide.pdf", Kind::Document},
    {Where::Menu, "Lintor-Users_Guide", "Manuals/Users_Guide.pdf", Kind::Document},
    {Where::Menu, "Lintor-FirmwareUpdate", "Firmware", Kind::Program},
};

constexpr const char* kMenuFolderName = "Lintor";
// A line tester belongs with the telephony tools of the network menu.
constexpr const char* kCategories = "Network;Telephony;";
// Icons of the desktop's theme for what the opener shows.
constexpr const char* kFolderIcon = "folder";
constexpr const char* kDocumentIcon = "application-pdf";
// Desktops start an entry on the desktop only when it is executable.
constexpr QFile::Permissions kExecutable = QFile::ExeOwner | QFile::ExeUser;

// A desktop entry's string value: backslashes and line ends escaped.
QString EntryValue(const QString& text) {
    QString out;
    for (const QChar c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else out += c;
    }
    return out;
}

// One Exec argument: double-quoted, with the characters the quoting
// reserves escaped, so a program folder with blanks or quotes stays one path.
QString ExecArgument(const QString& path) {
    QString quoted = "\"";
    for (const QChar c : path) {
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';  // a field code otherwise
        quoted += c;
    }
    return quoted + "\"";
}

QString EntryText(const Shortcut& shortcut, const QString& programDir) {
    const QString target = QDir(programDir).filePath(shortcut.target);
    QString text = "[Desktop Entry]\n";
    text += "Type=Application\n";
    text += "Name=" + EntryValue(shortcut.name) + "\n";
    if (shortcut.kind == Kind::Program) {
        text += "Exec=" + EntryValue(ExecArgument(target)) + "\n";
        text += "Path=" + EntryValue(programDir) + "\n";
        text += "Icon=" + EntryValue(QDir(programDir).filePath(kProgramIconFile)) + "\n";
    } else {
        text += "Exec=" + EntryValue(QString(kDesktopOpener) + " " + ExecArgument(target)) + "\n";
        text += QString("Icon=") + (shortcut.kind == Kind::Folder ? kFolderIcon : kDocumentIcon) + "\n";
    }
    text += QString("Categories=") + kCategories + "\n";
    return text;
}

bool Write(const QString& path, const Shortcut& shortcut, const QString& programDir) {
    const QByteArray bytes = EntryText(shortcut, programDir).toUtf8();
    if (platform::ReplaceFile(path.toStdString(), std::string_view(bytes.constData(), bytes.size()))) return false;
    return shortcut.where != Where::Desktop || QFile::setPermissions(path, QFile::permissions(path) | kExecutable);
}

}  // namespace

ShortcutFolders UserShortcutFolders() {
    return {QStandardPaths::writableLocation(QStandardPaths::DesktopLocation),
            QDir(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)).filePath("applications")};
}

QStringList CreateShortcuts(const QString& programDir, const ShortcutFolders& folders) {
    QStringList failed;
    for (const Shortcut& shortcut : kShortcuts) {
        const QString folder = shortcut.where == Where::Desktop ? folders.desktop
                                                                : QDir(folders.applications).filePath(kMenuFolderName);
        const QString path = QDir(folder).filePath(QString(shortcut.name) + ".desktop");
        if (shortcut.kind == Kind::Document && !QFileInfo(QDir(programDir).filePath(shortcut.target)).isFile()) {
            QFile::remove(path);  // an entry of an earlier start whose manual is gone
            continue;
        }
        if (!QDir().mkpath(folder) || !Write(path, shortcut, programDir)) failed << path;
    }
    return failed;
}

}  // namespace lintor
