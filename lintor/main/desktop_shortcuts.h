#pragma once
// The program's shortcuts, made again at every start as desktop entries:
// two on the desktop (the results folder and the program) and four in a
// "Lintor" folder of the applications menu (the program, the two manuals
// and the Firmware program), all pointing into the program folder.
#include <QString>
#include <QStringList>

namespace lintor {

struct ShortcutFolders {
    QString desktop;       // the user's desktop folder
    QString applications;  // $XDG_DATA_HOME/applications
};

// The desktop and menu folders of this user.
ShortcutFolders UserShortcutFolders();

// Writes the six entries; returns the paths that could not be written
// (a shortcut is a convenience: a failure stops nothing).
QStringList CreateShortcuts(const QString& programDir, const ShortcutFolders& folders);

}  // namespace lintor
