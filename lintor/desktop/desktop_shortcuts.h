#pragma once
// The program's shortcuts, made again at every start as desktop entries:
// two on the desktop (the results folder and the program) and four in a
// "Lintor" folder of the applications menu (the program, the two manuals
// and the Firmware program), all pointing into the program folder. Every
// entry is an application entry with an icon and menu categories (a folder
// or a document is opened by the desktop's opener); those on the desktop
// are executable, as desktops ask before they start an entry. A manual that
// the program folder does not hold gets no entry.
#include <QString>
#include <QStringList>

namespace lintor {

struct ShortcutFolders {
    QString desktop;       // the user's desktop folder
    QString applications;  // $XDG_DATA_HOME/applications
};

// The suite's icon, below the program folder.
inline constexpr const char* kProgramIconFile = "Images/Lintor.svg";

// The desktop and menu folders of this user.
ShortcutFolders UserShortcutFolders();

// Writes the entries; returns the paths that could not be written (a
// shortcut is a convenience: a failure stops nothing).
QStringList CreateShortcuts(const QString& programDir, const ShortcutFolders& folders);

}  // namespace lintor
