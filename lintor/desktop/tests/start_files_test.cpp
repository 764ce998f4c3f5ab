// The start's own files and settings, without a window: the one-instance
// lock, the settings on a first and a later start, the desktop entries,
// dat/path.dat and the questions over unsaved results.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include "common/frmmsgbox.h"
#include "lintor/desktop/analyser_path_file.h"
#include "lintor/desktop/desktop_shortcuts.h"
#include "lintor/runs/session_questions.h"
#include "lintor/desktop/single_instance.h"
#include "lintor/desktop/start_settings.h"
#include "lintor/pages/report_dialogs.h"

namespace lintor {
namespace {

// A file that cannot be opened gives the text "<missing>", so a comparison fails with a readable
// value and an empty file can be told from an absent one. The file is opened without text
// translation, so CR LF line ends stay visible to the caller.
QString ReadAll(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return "<missing>";
    return QString::fromUtf8(f.readAll());
}

TEST(SingleInstanceTest, ASecondHolderOfTheLockIsNotFirstUntilTheFirstEnds) {
    QTemporaryDir dir;
    // Neither "runtime" nor "lintor" exists under the fresh temporary folder, so the first holder
    // must also manage when the lock's folder is not there yet.
    const std::filesystem::path folder = dir.filePath("runtime/lintor").toStdString();
    // Held by pointer so that the test can end this holder in mid-test with reset().
    auto first = std::make_unique<SingleInstance>(folder);
    EXPECT_TRUE(first->First());
    // The second holder is a temporary that ends with this statement. What the last check sees
    // therefore depends on the first holder alone.
    EXPECT_FALSE(SingleInstance(folder).First());
    first.reset();
    EXPECT_TRUE(SingleInstance(folder).First());
}

TEST(StartSettingsTest, VersionTextHasTwoMinorDigits) {
    // The minor number is padded to two digits, the last one is not: 0 gives "00" and 12 stays
    // "12", while 0 after the dash stays "0".
    EXPECT_EQ(VersionText(1, 0, 0), "1.00-0");
    EXPECT_EQ(VersionText(2, 12, 34), "2.12-34");
    EXPECT_EQ(MainCaption("1.00-0"), "Lintor (V1.00-0),  Corvane.");
}

TEST(StartSettingsTest, AMissingVersionClearsTheFiveSectionsAndNothingElse) {
    struct Case {
        const char* storedVersion;
        bool cleared;
    };
    // The second case stores a version that differs from the running one and still expects nothing
    // to be cleared: a missing version is what clears, not another one.
    for (const Case c : {Case{"", true}, Case{"0.99-1", false}}) {
        QTemporaryDir dir;
        QSettings settings(dir.filePath("Lintor.conf"), QSettings::IniFormat);
        // An empty text means that the key is not written at all, so the first case tests a
        // missing version and not an empty one.
        if (*c.storedVersion) settings.setValue("Software/Version", c.storedVersion);
        settings.setValue("Software/HWtype", "2");
        settings.setValue("B1 Numbers/1", "0301234");
        settings.setValue("B2 Numbers/1", "0305678");
        settings.setValue("Test Numbers/1", "1");
        settings.setValue("Parameters/ToolBar", "0");
        settings.setValue("Elsewhere/Key", "kept");
        EXPECT_EQ(StartVersionSettings(settings, "1.00-0"), c.cleared) << c.storedVersion;
        // The running version is stored in both cases. Since Software is one of the cleared
        // sections, the version has to be written after the clearing or it would be lost with the
        // rest.
        EXPECT_EQ(settings.value("Software/Version").toString(), "1.00-0");
        EXPECT_EQ(settings.contains("Software/HWtype"), !c.cleared);
        for (const char* key : {"B1 Numbers/1", "B2 Numbers/1", "Test Numbers/1", "Parameters/ToolBar"})
            EXPECT_EQ(settings.contains(key), !c.cleared) << key;
        EXPECT_EQ(settings.value("Elsewhere/Key").toString(), "kept");
    }
}

TEST(StartSettingsTest, TheToolbarShowsAfterEveryStartWhateverWasStored) {
    QTemporaryDir dir;
    QSettings settings(dir.filePath("Lintor.conf"), QSettings::IniFormat);
    settings.setValue("Parameters/ToolBar", "0");
    EXPECT_TRUE(StartToolbarSetting(settings));
    // The stored "0" is overwritten in the settings too, so a later reader of the key sees the
    // same as the caller of StartToolbarSetting.
    EXPECT_EQ(settings.value("Parameters/ToolBar").toString(), "1");
}

// A program folder with both manuals in it.
QString ProgramFolderWithManuals(const QTemporaryDir& dir, const QString& name) {
    const QString programDir = dir.filePath(name);
    // Making "Manuals" with mkpath makes the program folder above it in the same step.
    QDir(programDir).mkpath("Manuals");
    // The manuals are empty files, as these tests need them to exist and not to hold anything. The
    // check inside is an EXPECT because a gtest ASSERT returns without a value and does not
    // compile in a function that returns a QString.
    for (const char* manual : {"Manuals/Quick_Reference_Guide.pdf", "Manuals/Users_Guide.pdf"}) {
        QFile file(QDir(programDir).filePath(manual));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    }
    return programDir;
}

TEST(DesktopShortcutsTest, SixEntriesWithIconAndCategoriesPointIntoTheProgramFolderEvenWithBlanksAndQuotes) {
    QTemporaryDir dir;
    // The name holds a blank, double quotes and a dollar sign, each of which has a meaning of its
    // own inside an Exec line.
    const QString programDir = ProgramFolderWithManuals(dir, "my \"tools\" $HOME");
    const ShortcutFolders folders{dir.filePath("Desktop"), dir.filePath("share/applications")};
    EXPECT_TRUE(CreateShortcuts(programDir, folders).isEmpty());
    const QFileInfoList desktop = QDir(folders.desktop).entryInfoList(QDir::Files);
    const QFileInfoList menu = QDir(folders.applications + "/Lintor").entryInfoList(QDir::Files);
    EXPECT_EQ(desktop.size(), 2);
    EXPECT_EQ(menu.size(), 4);
    // Read as plain text this is /my \\"tools\\" \\$HOME. A desktop entry escapes twice: the
    // quoting of Exec puts a backslash before each quote and dollar sign, and the escaping of
    // string values then doubles that backslash.
    const QString quotedFolder = dir.path() + "/my \\\\\"tools\\\\\" \\\\$HOME";
    for (const QFileInfo& file : desktop + menu) {
        const QString path = file.filePath();
        SCOPED_TRACE(path.toStdString());
        const QString entry = ReadAll(path);
        EXPECT_TRUE(entry.startsWith("[Desktop Entry]\nType=Application\n")) << entry.toStdString();
        EXPECT_TRUE(entry.contains("\nCategories=Network;Telephony;\n")) << entry.toStdString();
        EXPECT_TRUE(entry.contains("\nIcon=")) << entry.toStdString();
        // Both sides are compared as truth values: the two files under the desktop folder must be
        // executable, and the four of the menu must not be.
        EXPECT_EQ(QFileInfo(path).isExecutable(), path.startsWith(folders.desktop)) << "desktops start executable entries only";
    }
    const QString program = ReadAll(folders.desktop + "/Lintor.desktop");
    EXPECT_TRUE(program.contains("Exec=\"" + quotedFolder + "/Lintor\"\n")) << program.toStdString();
    // Icon is no command line, so the folder stands here with its blanks, quotes and dollar sign
    // unescaped, unlike in Exec.
    EXPECT_TRUE(program.contains("Icon=" + programDir + "/" + kProgramIconFile + "\n")) << program.toStdString();
    const QString results = ReadAll(folders.desktop + "/Lintor Test Results Directory.desktop");
    EXPECT_TRUE(results.contains("Exec=xdg-open \"" + quotedFolder + "/Corvane_Lintor_Tests/\"\n")) << results.toStdString();
    EXPECT_TRUE(results.contains("Icon=folder\n"));
    const QString firmware = ReadAll(folders.applications + "/Lintor/Lintor-FirmwareUpdate.desktop");
    EXPECT_TRUE(firmware.contains("/Firmware\"\n")) << firmware.toStdString();
    const QString guide = ReadAll(folders.applications + "/Lintor/Lintor-Users_Guide.desktop");
    EXPECT_TRUE(guide.contains("Exec=xdg-open \"" + quotedFolder + "/Manuals/Users_Guide.pdf\"\n")) << guide.toStdString();
}

TEST(DesktopShortcutsTest, AManualTheProgramFolderLacksGetsNoEntry) {
    QTemporaryDir dir;
    const QString programDir = ProgramFolderWithManuals(dir, "prog");
    const ShortcutFolders folders{dir.filePath("Desktop"), dir.filePath("share/applications")};
    const QString guideEntry = folders.applications + "/Lintor/Lintor-Users_Guide.desktop";
    EXPECT_TRUE(CreateShortcuts(programDir, folders).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(guideEntry));
    // An ASSERT, because with the manual still in place the checks below would say nothing.
    ASSERT_TRUE(QFile::remove(programDir + "/Manuals/Users_Guide.pdf"));
    EXPECT_TRUE(CreateShortcuts(programDir, folders).isEmpty()) << "a missing manual is no failure";
    // The second run has to remove the entry it wrote in the first. Merely skipping the missing
    // manual would leave a menu entry that opens nothing.
    EXPECT_FALSE(QFileInfo::exists(guideEntry)) << "the entry of the earlier start goes with its manual";
    EXPECT_TRUE(QFileInfo::exists(folders.applications + "/Lintor/Lintor-Quick_Reference_Guide.desktop"));
}

TEST(DesktopShortcutsTest, TheIconIsAnSvgTheProgramFolderShips) {
    QFile icon(QString(LINTOR_DATA_DIR) + "/" + kProgramIconFile);
    ASSERT_TRUE(icon.open(QIODevice::ReadOnly));
    const QByteArray svg = icon.readAll();
    EXPECT_TRUE(svg.startsWith("<?xml"));
    EXPECT_TRUE(svg.contains("<svg xmlns=\"http://www.w3.org/2000/svg\""));
}

TEST(DesktopShortcutsTest, AFolderThatCannotBeMadeIsReportedAndTheOthersAreStillWritten) {
    QTemporaryDir dir;
    // A plain file in the folder's place makes the creation fail whatever rights the user has, so
    // the test works as root as well.
    QFile blocker(dir.filePath("Desktop"));  // a file where the desktop folder should be
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    const ShortcutFolders folders{dir.filePath("Desktop"), dir.filePath("share/applications")};
    // The returned list has two items, as many as the desktop folder would have had entries. The
    // four menu entries are checked next to show that the work did not stop at the first failure.
    EXPECT_EQ(CreateShortcuts(ProgramFolderWithManuals(dir, "prog"), folders).size(), 2);
    EXPECT_EQ(QDir(folders.applications + "/Lintor").entryList(QDir::Files).size(), 4);
}

TEST(AnalyserPathFileTest, TheFileHoldsOneLineEndingInCrLf) {
    QTemporaryDir dir;
    QDir(dir.path()).mkdir("dat");
    // The result is false although the line is written, as the next check shows, so a caller must
    // not take false to mean that the file was left alone.
    EXPECT_FALSE(WriteAnalyserPath(dir.path(), "Error"));
    EXPECT_EQ(ReadAll(dir.filePath("dat/path.dat")), "Error\r\n");
}

// The questions over unsaved results, for closing and for New.
class UnsavedQuestionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The results folder is looked for under the program folder, so pointing that at the
        // temporary folder lets the test decide whether a save can succeed.
        run_.programDir = dir_.path().toStdString();
        // The hook stands in for the message box: it notes which message and button set were asked
        // for and returns the answer the test has chosen, so no window opens.
        run_.hooks.message = [this](int entry, int style) {
            asked_.push_back({entry, style});
            return answer_;
        };
    }
    bool Query(bool forClose) { return forClose ? QueryCloseOverUnsaved(run_) : QueryNewOverUnsaved(run_); }

    QTemporaryDir dir_;
    DevLinkBinding binding_{"/nonexistent/libdevlink.so"};
    Test_Dll dll_{binding_};
    LintorState state_;
    report::ReportPages pages_;
    // The order of these members matters, as they are built from top to bottom: the handler takes
    // references to the state, the DLL object and the pages, and the run control takes the
    // handler. Moving one above what it refers to would hand out an object not yet built.
    MessageHandler handler_{state_, dll_, pages_};
    RunControl run_{state_, pages_, handler_};
    std::vector<std::pair<int, int>> asked_;
    int answer_ = kAnswerNone;
};

TEST_F(UnsavedQuestionTest, WithoutUnsavedResultsNothingIsAsked) {
    // ResultsUnsaved is not set here, so both questions must answer "go on" by themselves, without
    // calling the hook.
    for (bool forClose : {true, false}) EXPECT_TRUE(Query(forClose));
    EXPECT_TRUE(asked_.empty());
}

TEST_F(UnsavedQuestionTest, EachAnswerGoesOnOrStopsAndSaveGoesOnOnlyWhenTheReportWasWritten) {
    struct Case {
        bool forClose;
        int answer;
        bool resultsFolder;
        bool goesOn;
        bool stillUnsaved;
    };
    // Yes goes on but leaves the results marked as unsaved, since nothing was written. A save
    // clears the mark and goes on if it succeeds; if it fails, it stops and keeps the mark. So
    // {true, kAnswerSaveExit, false, false, true} reads: closing, save chosen, no results folder,
    // does not go on, still unsaved.
    const Case cases[] = {
        {true, kAnswerNo, true, false, true},        {true, kAnswerYes, true, true, true},
        {true, kAnswerSaveExit, true, true, false},  {true, kAnswerSaveExit, false, false, true},
        {false, kAnswerNo, true, false, true},       {false, kAnswerYes, true, true, true},
        {false, kAnswerSaveNew, true, true, false},  {false, kAnswerSaveNew, false, false, true},
    };
    for (const Case& c : cases) {
        // A save fails where a file stands in the results folder's place.
        const QString results = dir_.filePath(kResultsFolder);
        // The round before may have left a folder or a file under this name. The first call clears
        // a folder, the second a file, and the one that does not apply does nothing.
        QDir(results).removeRecursively();
        QFile::remove(results);
        if (c.resultsFolder) {
            QDir().mkpath(results);
        } else {
            QFile inTheWay(results);
            ASSERT_TRUE(inTheWay.open(QIODevice::WriteOnly));
        }
        // Cleared for each round, so that the comparison with a list of one pair below also proves
        // that the question was asked exactly once.
        asked_.clear();
        // Set again each time, because a successful save in an earlier round has cleared it.
        run_.ResultsUnsaved = true;
        answer_ = c.answer;
        EXPECT_EQ(Query(c.forClose), c.goesOn) << c.forClose << " " << c.answer << " " << c.resultsFolder;
        EXPECT_EQ(run_.ResultsUnsaved, c.stillUnsaved) << c.forClose << " " << c.answer;
        // Closing and New differ in both the message and the buttons, so a mix-up of either shows
        // here.
        const std::pair<int, int> expected = c.forClose ? std::pair{kMessageCloseUnsaved, kButtonSetSaveExit}
                                                        : std::pair{kMessageNewUnsaved, kButtonSetSaveNew};
        EXPECT_EQ(asked_, std::vector{expected});
    }
}

}  // namespace
}  // namespace lintor
