// Registry paths over QSettings and the report file type, with the system
// settings and the user's data folder in temporary places.
#include "lintor/desktop/registry_settings.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>
#include <signal.h>

#include "lintor/desktop/report_file_type.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

// Maker and program name the settings file below each scope's folder: "Kelmor/Dravik
// software.ini".
constexpr const char* kMaker = "Kelmor";
constexpr const char* kProgram = "Dravik software";

class RegistrySettings : public ::testing::Test {
protected:
    void SetUp() override {
        testing::EnsureApplication();
        // These paths hold for the whole process, so each test sets both scopes to its own new
        // temporary folders before any lookup and never reads the machine's real settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::SystemScope, system_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, user_.path());
        // Collects the prompts in shown_, where a test can compare them, in place of showing them
        // to a user.
        showIncorrectRegPath = [this](const QString& prompt) { shown_ << prompt; };
    }
    // The function set above holds this fixture's address, so it must be gone before the fixture
    // is.
    void TearDown() override { showIncorrectRegPath = nullptr; }

    // Writes the analysis program's settings file as an installer would.
    void Install(QSettings::Scope scope, const QStringList& lines) {
        const QString dir = QDir(scope == QSettings::SystemScope ? system_.path() : user_.path()).filePath(kMaker);
        // A failed ASSERT leaves Install alone, not the test that called it; the failure is still
        // recorded.
        ASSERT_TRUE(QDir().mkpath(dir));
        QFile file(QDir(dir).filePath(QString(kProgram) + ".ini"));
        // Truncate makes a second call for the same scope replace the file's lines. The file is
        // closed on return, so the lines are on disk before a lookup reads them.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join("\n").toUtf8() + "\n");
    }

    QTemporaryDir system_, user_;
    QStringList shown_;
};

TEST_F(RegistrySettings, HiveNamesMatchExactly) {
    EXPECT_EQ(HiveFromName("HKEY_LOCAL_MACHINE"), Hive::LocalMachine);
    EXPECT_EQ(HiveFromName("HKEY_CURRENT_USER"), Hive::CurrentUser);
    EXPECT_EQ(HiveFromName("HKEY_DYN_DATA"), Hive::DynData);
    // Neither another case nor a trailing blank is forgiven; both give None.
    EXPECT_EQ(HiveFromName("hkey_local_machine"), Hive::None);
    EXPECT_EQ(HiveFromName("HKEY_LOCAL_MACHINE "), Hive::None);
}

TEST_F(RegistrySettings, SplitRegPathTakesTheHiveOffOrShowsIncorrectFormat) {
    struct Case {
        const char* path;
        bool accepted;
        Hive hive;
        const char* rest;
    };
    // An unknown name in the hive's place is accepted and gives None with the rest "X", while a
    // path that starts with "SOFTWARE" or ends in a backslash is rejected and comes back
    // unchanged.
    for (const Case& c : {Case{"HKEY_CURRENT_USER\\SOFTWARE\\A", true, Hive::CurrentUser, "SOFTWARE\\A"},
                          Case{"HKEY_USERS", true, Hive::Users, ""},
                          Case{"HKEY_NOWHERE\\X", true, Hive::None, "X"},
                          Case{"SOFTWARE\\A", false, Hive::ClassesRoot, "SOFTWARE\\A"},
                          Case{"HKEY_LOCAL_MACHINE\\A\\", false, Hive::ClassesRoot, "HKEY_LOCAL_MACHINE\\A\\"}}) {
        // Prompts pile up over the cases, so the list is emptied for each one; otherwise an
        // accepted path would show the prompt of an earlier rejected one.
        shown_.clear();
        QString path = c.path;
        Hive hive = Hive::ClassesRoot;  // left alone when the path is rejected
        EXPECT_EQ(SplitRegPath(path, hive), c.accepted) << c.path;
        EXPECT_EQ(hive, c.hive) << c.path;
        EXPECT_EQ(path, c.rest) << c.path;
        EXPECT_EQ(shown_, c.accepted ? QStringList{} : QStringList{QString("Incorrect Format:\n\n") + c.path});
    }
}

TEST_F(RegistrySettings, ReadRegStringByHive) {
    Install(QSettings::SystemScope, {"[2.40.0]", "InstallPath=/opt/system"});
    Install(QSettings::UserScope, {"[2.40.0]", "InstallPath=/home/me/tools"});
    // The last part of the key is the section in the settings file, and the value's name is the
    // key inside it. Both scopes hold the same section with different paths, so the answer tells
    // which file was read.
    const QString key = "\\SOFTWARE\\Kelmor\\Dravik software\\2.40.0";
    EXPECT_EQ(ReadRegString("HKEY_LOCAL_MACHINE" + key, "InstallPath"), "/opt/system");
    EXPECT_EQ(ReadRegString("HKEY_CURRENT_USER" + key, "InstallPath"), "/home/me/tools");
    // Two kinds of failure are kept apart: this hive gives an empty text, as does the path ending
    // in a backslash below, while a value, version or program that is not found gives "Error".
    EXPECT_EQ(ReadRegString("HKEY_CLASSES_ROOT" + key, "InstallPath"), "");
    EXPECT_EQ(ReadRegString("HKEY_LOCAL_MACHINE" + key, "Missing"), "Error");
    EXPECT_EQ(ReadRegString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmor\\Dravik software\\2.41.0", "InstallPath"), "Error");
    EXPECT_EQ(ReadRegString("HKEY_LOCAL_MACHINE\\SOFTWARE\\Kelmor", "InstallPath"), "Error");
    EXPECT_EQ(ReadRegString("HKEY_LOCAL_MACHINE\\", "InstallPath"), "");
}

TEST_F(RegistrySettings, FindAnalyserPathTakesTheNewestVersionThatHasThePath) {
    struct Case {
        const char* name;
        QStringList ini;
        QString expected;
    };
    // The two lengths stand on either side of the limit: one character less than the buffer size
    // is returned whole, and a value as long as the buffer gives "Error".
    const QString longest(kRegValueBufferSize - 1, u'x');
    const QString tooLong(kRegValueBufferSize, u'x');
    for (const Case& c : {
             // Versions compare as numbers: 2.9.0 is older than 2.10.0, although it sorts after it
             // as text. A newer section without InstallPath is passed over, so 2.50.0 gives way to
             // 2.11.0. The quotes in the blanks case keep the blanks in the file; the result loses
             // those in front and keeps those behind.
             Case{"nothing installed", {}, "Error"},
             Case{"only 2.10.0", {"[2.10.0]", "InstallPath=/opt/ten"}, "/opt/ten"},
             Case{"2.40.0 and 2.12.0", {"[2.12.0]", "InstallPath=/opt/12", "[2.40.0]", "InstallPath=/opt/40"}, "/opt/40"},
             Case{"2.9.0 is too old", {"[2.9.0]", "InstallPath=/opt/nine"}, "Error"},
             Case{"a newer key without the value", {"[2.50.0]", "Other=1", "[2.11.0]", "InstallPath=/opt/11"}, "/opt/11"},
             Case{"blanks", {"[2.10.0]", "InstallPath=\"  /opt/with blanks  \""}, "/opt/with blanks  "},
             Case{"254 characters fit", {"[2.10.0]", "InstallPath=" + longest}, longest},
             Case{"255 characters do not", {"[2.10.0]", "InstallPath=" + tooLong}, "Error"},
         }) {
        // Removes the last case's file, so that "nothing installed" and the cases after it see
        // only their own lines.
        QFile::remove(QDir(system_.path()).filePath(QString(kMaker) + "/" + kProgram + ".ini"));
        if (!c.ini.isEmpty()) Install(QSettings::SystemScope, c.ini);
        EXPECT_EQ(FindAnalyserPath(), c.expected) << c.name;
    }
    // A version that is missing or has no path is an ordinary result, so no case may raise the
    // prompt.
    EXPECT_TRUE(shown_.isEmpty());
}

TEST(ReportFileType, ThePackageNamesBothSpellingsAsPlainText) {
    QTemporaryDir data;
    // The result is true when the package was written, which is why the second call below, finding
    // the same text, gives false.
    ASSERT_TRUE(RegisterReportType(data.path()));
    QFile package(QDir(data.path()).filePath(kReportMimePackage));
    ASSERT_TRUE(package.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(package.readAll());
    EXPECT_EQ(text, ReportMimePackage());
    for (const char* part : {"type=\"text/x-lintor-results\"", "<comment>Lintor Results</comment>",
                             "<sub-class-of type=\"text/plain\"/>", "pattern=\"*.LNT\"", "pattern=\"*.lnt\""})
        EXPECT_TRUE(text.contains(part)) << part;
    // A second start finds it in place and leaves it alone.
    EXPECT_FALSE(RegisterReportType(data.path()));
    // A folder that cannot be made is no error of the program.
    QFile blocker(QDir(data.path()).filePath("blocked"));
    // A plain file stands where the folder would have to be, so nothing can be made below it.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    EXPECT_FALSE(RegisterReportType(blocker.fileName()));
}

// At start the program goes on while the MIME database is rebuilt: here
// by a rebuild that takes far longer than any start may. The fake holds none
// of the test's outputs (ctest would read them until it ends) and leaves its
// process id, so the test sees it run and ends it.
TEST(ReportFileType, TheStartDoesNotWaitForTheDatabaseRebuild) {
    QTemporaryDir data, bin;
    const QString started = QDir(bin.path()).filePath("started");
    // The fake carries the real tool's name, so a search through PATH finds it in place of the
    // installed one.
    QFile slow(QDir(bin.path()).filePath(kUpdateMimeDatabase));
    ASSERT_TRUE(slow.open(QIODevice::WriteOnly));
    // The process id is written to a side file and then renamed, so the test cannot read it half
    // written. The last exec turns the shell into sleep under the same process id, so killing that
    // id ends the sleep itself.
    slow.write(QString("#!/bin/sh\n"
                       "exec </dev/null >/dev/null 2>&1\n"
                       "echo $$ >'%1.part' && mv '%1.part' '%1'\n"
                       "exec sleep 20\n")
                   .arg(started)
                   .toUtf8());
    // Closing writes the buffered script out, and Linux may refuse to run a file that is still
    // open for writing.
    slow.close();
    slow.setPermissions(slow.permissions() | QFileDevice::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    // The fake's folder comes first, and the old folders stay behind it because the script needs
    // mv and sleep from them.
    qputenv("PATH", bin.path().toLocal8Bit() + ":" + path);
    QElapsedTimer clock;
    clock.start();
    EXPECT_TRUE(RegisterReportType(data.path(), MimeRebuild::InBackground));
    // The fake sleeps for 20 seconds, so a start that waited for it would use up the whole limit;
    // half of it leaves room for a slow machine.
    EXPECT_LT(clock.elapsed(), kUpdateMimeDatabaseLimitMs / 2);
    // Restored before the first ASSERT, which could leave the test and pass the changed PATH on to
    // later ones.
    qputenv("PATH", path);

    while (!QFile::exists(started) && clock.elapsed() < kUpdateMimeDatabaseLimitMs) QThread::msleep(1);
    QFile pidFile(started);
    ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly)) << "the rebuild never started";
    const pid_t rebuild = pidFile.readAll().trimmed().toInt();
    // Text that is no number reads as 0, and kill with 0 would signal the test's own process
    // group.
    ASSERT_GT(rebuild, 0);
    // Ends the fake and proves the point at once: the signal can be sent only while that process
    // still exists.
    EXPECT_EQ(::kill(rebuild, SIGKILL), 0) << "the rebuild had ended before the start went on";
}

// The desktop's lookup (xdg-mime) finds the registered type. Its tools are
// among the test command's packages (scripts/install-deps.sh).
TEST(ReportFileType, TheDesktopFindsTheTypeForBothSpellings) {
    const QString xdgMime = QStandardPaths::findExecutable("xdg-mime");
    // A missing tool fails here by name, before it could look like an error in the registration.
    ASSERT_FALSE(xdgMime.isEmpty()) << "xdg-mime (xdg-utils) is not installed";
    ASSERT_FALSE(QStandardPaths::findExecutable(kUpdateMimeDatabase).isEmpty())
        << kUpdateMimeDatabase << " (shared-mime-info) is not installed";
    QTemporaryDir data;
    ASSERT_TRUE(RegisterReportType(data.path()));
    for (const char* name : {"report.LNT", "report.lnt"}) {
        const QString path = QDir(data.path()).filePath(name);
        QFile report(path);
        ASSERT_TRUE(report.open(QIODevice::WriteOnly));
        report.write("FileType,Lintor Test Report\r\n");
        // Closed first, so that the tool finds the content on disk if it looks inside the file.
        report.close();
        QProcess query;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Sends the tool to the temporary data folder, so the answer comes from the type
        // registered above and the user's own folder is neither read nor changed.
        env.insert("XDG_DATA_HOME", data.path());
        query.setProcessEnvironment(env);
        query.start(xdgMime, {"query", "filetype", path});
        ASSERT_TRUE(query.waitForFinished());
        // Outside a desktop session xdg-mime asks `mimetype` (libfile-mimeinfo-perl),
        // which reads the registered types; without it `file` answers "text/plain".
        EXPECT_EQ(QString::fromUtf8(query.readAllStandardOutput()).trimmed(), kReportMimeType) << name;
    }
}

}  // namespace
}  // namespace lintor
