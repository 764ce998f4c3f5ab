#pragma once
// The per-user settings as the main window's start leaves them: a store
// without a program version is taken as a first start and its sections are
// cleared; the version and the toolbar switch are written every start, by
// the caller's settings object when it writes (the start's own waits for the
// event loop). A value the store already holds is left as it is, so a later
// start of the same version has nothing to write.
#include <QSettings>
#include <QString>

#include "lintor/pages/report.h"

namespace lintor {

// The version the reports carry, and the revision of this build of it.
inline constexpr int kVersionMajor = report::kProgramMajorVersion;
inline constexpr int kVersionMinor = report::kProgramMinorVersion;
inline constexpr int kVersionRevision = 0;

// "2.04-0": major, minor as two digits, revision.
QString VersionText(int major, int minor, int revision);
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
