/*
 * Turns a fixed table of shortcuts into desktop entries and puts them in the user's desktop and
 * applications folders. CreateShortcuts walks the table, has EntryText compose each entry against
 * the program folder, then writes the result as UTF-8. Two layers of escaping matter on the way:
 * ExecArgument quotes a program path for the command line, and EntryValue then escapes it as a
 * value of the entry file. An entry that fails is noted and the loop goes on with the next one.
 */
#include "lintor/main/desktop_shortcuts.h"

#include <QDir>
#include <QStandardPaths>
#include <QUrl>

#include "platform/replace_file.h"

namespace lintor {

namespace {

enum class Where { Desktop, Menu };
enum class Kind { Program, Document };

struct Shortcut {
    Where where;
    const char* name;
    const char* target;  // below the program folder
    Kind kind;
};

// The name is both the label and the file name, so it must be unique within one Where. "Lintor"
// may stand twice because the desktop and the menu are different folders.
constexpr Shortcut kShortcuts[] = {
    {Where::Desktop, "Lintor Test Results Directory", "Corvane_Lintor_Tests/", Kind::Document},
    {Where::Desktop, "Lintor", "Lintor", Kind::Program},
    {Where::Menu, "Lintor", "Lintor", Kind::Program},
    {Where::Menu, "Lintor-Quick_Reference_Guide", "Manuals/Quick_Reference_Guide.pdf", Kind::Document},
    {Where::Menu, "Lintor-Users_Guide", "Manuals/Users_Guide.pdf", Kind::Document},
    {Where::Menu, "Lintor-FirmwareUpdate", "Firmware", Kind::Program},
};

constexpr const char* kMenuFolderName = "Lintor";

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
        // Only these four characters take a backslash inside the quotes, while a percent sign is
        // doubled: 50% becomes 50%%.
        if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
        if (c == '%') quoted += '%';  // a field code otherwise
        quoted += c;
    }
    return quoted + "\"";
}

QString EntryText(const Shortcut& shortcut, const QString& programDir) {
    const QString target = QDir(programDir).filePath(shortcut.target);
    QString text = "[Desktop Entry]\n";
    text += "Name=" + EntryValue(shortcut.name) + "\n";
    if (shortcut.kind == Kind::Program) {
        text += "Type=Application\n";
        // The order counts: quoting comes first, and the backslashes it adds are then doubled for
        // the file. A folder a$b is quoted as a\$b and stored as a\\$b; reading the entry undoes
        // the outer layer first.
        text += "Exec=" + EntryValue(ExecArgument(target)) + "\n";
        text += "Path=" + EntryValue(programDir) + "\n";
    } else {
        text += "Type=Link\n";
        text += "URL=" + EntryValue(QUrl::fromLocalFile(target).toString()) + "\n";
    }
    return text;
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
        const QByteArray bytes = EntryText(shortcut, programDir).toUtf8();
        // mkpath also succeeds when the folder is already there. If it fails, the write is not
        // tried; a true result from ReplaceFile is its error.
        if (!QDir().mkpath(folder) ||
            platform::ReplaceFile(path.toStdString(), std::string_view(bytes.constData(), bytes.size()))) {
            failed << path;
        }
    }
    return failed;
}

}  // namespace lintor
