// shellex: what it starts or hands to the desktop, and how a failure is
// numbered, traced and recorded.
#include "lintor/desktop/shellex.h"

#include <QFile>

#include "lintor/main/tests/toolbar_fixture.h"

namespace lintor {
namespace {

// Pins the number and text for each failure value. Some values have a number of their own, such as
// 2 giving 53, and some share one: 0 and 8 both give 7 with the same text. Values 1 and 20 share a
// general text, yet their numbers still differ.
TEST(ShellErrorTable, EveryFailureValueHasItsNumberAndText) {
    struct Row {
        int value;
        std::int32_t number;
        const char* text;
    };
    // Added to the failure value where no number of its own exists: 31 gives -2147220456 + 31 =
    // -2147220425.
    constexpr std::int32_t kBase = -2147220456;
    for (const Row& r : {
             Row{0, 7, "Out of memory"},
             Row{2, 53, "File not found"},
             Row{3, 76, "Path not found"},
             Row{5, 75, "Path/file access error"},
             Row{8, 7, "Out of memory"},
             Row{11, kBase + 11, "The executable file is invalid or corrupt"},
             Row{26, 75, "A sharing violation occurred."},
             Row{27, kBase + 27, "This file type does not have a valid file association."},
             Row{28, 286, "The file could not be opened due to time out.  Please try again in a moment."},
             Row{29, 285, "The file could not be opened because the DDE transaction failed.  Please try again in a moment."},
             Row{30, 285, "The file could not be opened because the target application is busy.  Please try again in a moment."},
             Row{31, kBase + 31, "No application is associated with this file type."},
             Row{32, 48, "The specified dynamic-link library was not found."},
             Row{1, kBase + 1, "An error occurred occurred whilst trying to open or print the selected file."},
             Row{20, kBase + 20, "An error occurred occurred whilst trying to open or print the selected file."},
         }) {
        EXPECT_EQ(ShellErrorFor(r.value), (ShellError{r.number, r.text})) << r.value;
    }
}

class Shellex : public toolbar_test::FakeLinkWindow {
protected:
    void TearDown() override {
        // The test's handler captures local variables by reference, so it must not outlive the
        // test body and be called by a later test.
        openDocument = saved_;
        FakeLinkWindow::TearDown();
    }
    QString MakeFile(const QString& name, const QByteArray& content, bool executable) {
        const QString path = QDir(program_.path()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        // Closed before use, because Linux refuses to execute a file that is still open for
        // writing.
        f.close();
        if (executable) f.setPermissions(f.permissions() | QFile::ExeOwner);
        return path;
    }
    // Initialised when the fixture is constructed, so it holds the handler from before the test
    // body replaces it.
    std::function<bool(const QUrl&)> saved_ = openDocument;
};

TEST_F(Shellex, OutcomesAreTracedAndFailuresRecordedNotShown) {
    QStringList handed;
    bool desktopAccepts = true;
    // Notes the path before answering, so a document the desktop refuses still counts as handed
    // over.
    openDocument = [&](const QUrl& url) {
        handed << url.toLocalFile();
        return desktopAccepts;
    };
    const QString document = MakeFile("report.LNT", "text", false);
    // Begins with the ELF magic bytes but has no valid header, so the system cannot execute it.
    // The literal is split because the E would otherwise be read as another hex digit of the
    // escape.
    const QString garbage = MakeFile("broken", "\x7f" "ELF but not really", true);
    const QString script = MakeFile("ok", "#!/bin/sh\nexit 0\n", true);
    struct Case {
        QString file;
        bool desktopAccepts;
        bool started;
        std::int32_t recorded;  // 0: nothing recorded
    };
    // A plain file goes to the desktop, an executable one is started. A missing file in an
    // existing folder records 53, one in a missing folder 76.
    for (const Case& c : {
             Case{document, true, true, 0},
             Case{document, false, false, -2147220456 + 31},
             Case{"\"" + document + "\"", true, true, 0},  // quoted once only
             Case{script, true, true, 0},
             Case{garbage, true, false, -2147220456 + 11},
             Case{program_.filePath("missing"), true, false, 53},
             Case{program_.filePath("no folder/missing"), true, false, 76},
         }) {
        // Clears what the previous row left, so that a row expecting 0 does not see an earlier
        // failure.
        fake_.Reset();
        ClearRecordedError();
        handed.clear();
        desktopAccepts = c.desktopAccepts;
        EXPECT_EQ(shellex(dll_.Dll(), c.file, 1, {"a b"}, QString()), c.started) << c.file.toStdString();
        const QString quoted = c.file.startsWith('"') ? c.file : "\"" + c.file + "\"";
        std::string expected = "DVLTRACE(\"shellex( " + quoted.toStdString() + ", 1, \"a b\", )\");";
        // The text comes from the recorded error and the number from the row, so trace and record
        // must agree.
        if (c.recorded != 0)
            expected += "DVLTRACE(\"shellex() error: " + LastRecordedError().text.toStdString() + "(" +
                        std::to_string(c.recorded) + ")\");";
        EXPECT_EQ(fake_.Calls(), expected);
        EXPECT_EQ(LastRecordedError().number, c.recorded) << c.file.toStdString();
        if (c.recorded != 0) {
            EXPECT_EQ(LastRecordedError().source, "lintor_test.GShell");
        }
        // Only the three report rows reach the desktop handler, the quoted path included; programs
        // and missing files never do.
        EXPECT_EQ(handed.size(), c.file.contains("report.LNT") ? 1 : 0);
    }
    // No arguments trace as two quote characters.
    fake_.Reset();
    shellex(dll_.Dll(), script, 0, {}, QString());
    EXPECT_EQ(fake_.Calls(), "DVLTRACE(\"shellex( \"" + script.toStdString() + "\", 0, \"\", )\");");
}

}  // namespace
}  // namespace lintor
