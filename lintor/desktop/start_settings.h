#pragma once
// The per-user settings as the main window's start leaves them: a store
// without a program version is taken as a first start and its sections are
// cleared; the version and the toolbar switch are written every start, by
// the caller's settings object when it writes (the start's own waits for the
// event loop). A value the store already holds is left as it is, so a later
// start of the same version has nothing to write.
#include <QSettings>
#include <QString>

namespace lintor {

// "2.04-0": major, minor as two digits, revision.
QString VersionText(int major, int minor, int revision);
// The suite's version (lintor_version.h), as VersionText writes it.
QString ProgramVersionText();

// "Lintor (V2.04-0),  Corvane."
QString MainCaption(const QString& versionText);

// Clears the sections on a first start and writes the version. Returns
// whether the sections were cleared.
bool StartVersionSettings(QSettings& settings, const QString& versionText);

// Writes Parameters/ToolBar = "1" and reads it back: whether the toolbar
// strip shows (else the menus do).
bool StartToolbarSetting(QSettings& settings);

}  // namespace lintor
