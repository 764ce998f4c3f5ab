// The hardware selection in a temporary program folder holding the built
// library pairs and a stand-in working pair: what each choice leaves there,
// pairs that cannot be used, and a copy that fails.
#include "lintor/main/frm_hw_select.h"

#include <QFile>
#include <QRandomGenerator>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include <elf.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>

#include "devlink/devlink.h"
#include "lintor/windows/line_page.h"
#include "lintor/session/library_pair.h"
#include "lintor/main/tests/toolbar_fixture.h"
#include "lintor/desktop/user_settings.h"

namespace lintor {
namespace {

using toolbar_test::FakeLinkWindow;

// Cutting a library to this length leaves a complete ELF header with nothing behind it, enough to
// tell which machine it was built for.
constexpr int kElfHeaderSize = sizeof(Elf64_Ehdr);

// Takes the bytes by value, so the caller's copy stays intact and can be put back. Only the class
// byte changes; the rest is still the real library.
QByteArray WithClass(QByteArray elf, unsigned char elfClass) {
    elf[EI_CLASS] = static_cast<char>(elfClass);
    return elf;
}
// Little-endian, as the libraries of the machines the suite is built on.
QByteArray WithMachine(QByteArray elf, std::uint16_t machine) {
    // Low byte first: EM_SPARCV9 is 43, so the two bytes become 0x2B and 0x00.
    elf[offsetof(Elf64_Ehdr, e_machine)] = static_cast<char>(machine & 0xFF);
    elf[offsetof(Elf64_Ehdr, e_machine) + 1] = static_cast<char>(machine >> 8);
    return elf;
}
// The library with one exported name spelt otherwise in its dynamic string
// table, so that the loader no longer finds the function by it.
QByteArray WithoutExport(QByteArray library, const char* function) {
    // The zero bytes on both sides make the search match a whole name, not a part of a longer one.
    const QByteArray name = QByteArray(1, '\0') + function + QByteArray(1, '\0');
    QByteArray renamed = name;
    // The last character before the closing zero is changed, so "Layer2" becomes "Layer_". The
    // length stays the same, which keeps every offset in the file valid.
    renamed[renamed.size() - 2] = '_';
    // Without a match, replace would change nothing and the test would go on with an intact
    // library.
    EXPECT_TRUE(library.contains(name)) << function;
    return library.replace(name, renamed);
}

// Each test starts with both built pairs in old_dlls and new_dlls, a recognisable working pair
// beside them and no stored type. Choose plays one selection through the real dialog, and
// ExpectRefused checks that a refusal left all of this untouched.
class HardwareSelection : public FakeLinkWindow {
protected:
    void SetUp() override {
        FakeLinkWindow::SetUp();
        UserSettings().remove(kHwTypeKey);
        for (const char* folder : {"old_dlls", "new_dlls"})
            for (const char* library : kPairLibraries) Put(Pair(folder, library), Built(folder, library));
        // The text names the library it stands for, so a test can tell an untouched file from a
        // replaced one and from a swapped one.
        for (const char* library : kPairLibraries) Put(library, QByteArray("previous ") + library);
    }
    static QString Pair(const char* folder, const char* library) { return QString(folder) + "/" + library; }
    // A library as the build made it.
    static QByteArray Built(const char* folder, const char* library) {
        // The marker differs from the one Get returns. If a library were absent both in the build
        // and in the program folder, comparing the two would still fail.
        QFile f(QDir(LINTOR_BUILT_PROGRAM_DIR).filePath(Pair(folder, library)));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<not built>");
    }
    // Creates the folders on the way and replaces what is there, so it serves both to set a file
    // up and to restore it. The file is closed, and its bytes flushed, on return.
    void Put(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(program_.path()).filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    QByteArray Get(const QString& name) {
        QFile f(QDir(program_.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
    }
    // Shows the dialog, clicks `control`, and answers the message box that
    // follows (if any) after noting its prompt and what the folder holds.
    struct Outcome {
        // Stays empty when no box appears, which makes the checks on its text fail.
        QString prompt;
        QString typeWhileOpen;
        bool dialogStayed = false;
        QByteArray devlink, link;
    };
    // Two handlers are nested: the outer one runs when the dialog opens, and sets up the inner one
    // for the message box before it clicks. That order is needed because the click does not return
    // until the box is answered.
    Outcome Choose(const char* control) {
        Outcome outcome;
        testing::OnNextModal([&](QWidget* dialog) {
            testing::OnNextModal([&](QWidget* box) {
                outcome.prompt = box->findChild<QLabel*>("prompt")->text();
                box->findChild<QPushButton*>("command1_0")->click();
            });
            // Names the built checker program, which the dialog must know before a choice is made;
            // each new dialog has to be told again.
            static_cast<FrmHWselect*>(dialog)->pairChecker = LINTOR_PAIR_CHECK;
            dialog->findChild<QPushButton*>(control)->click();
            outcome.dialogStayed = dialog->isVisible();
            // Type and files are noted while the dialog is still up, so they show what the choice
            // did and not what closing does.
            outcome.typeWhileOpen = StoredType();
            outcome.devlink = Get("libdevlink.so");
            outcome.link = Get("libx75port.so");
            // A refusal leaves the dialog waiting for another choice. Without this, the call below
            // would never return.
            if (outcome.dialogStayed) static_cast<FrmHWselect*>(dialog)->done(0);
        });
        // Blocks until the dialog is closed, so the outcome that the handlers fill by reference is
        // complete afterwards.
        frmHWselect(window_.get(), program_.path());
        return outcome;
    }
    // The dialog stayed for another choice, told why, and left the working
    // pair and the stored choice as they were.
    void ExpectRefused(const Outcome& outcome, const QString& fileAndCause, const std::string& what) {
        EXPECT_TRUE(outcome.prompt.contains("cannot be used")) << what;
        EXPECT_TRUE(outcome.prompt.contains(fileAndCause))
            << what << ": " << outcome.prompt.toStdString() << "\nlacks: " << fileAndCause.toStdString();
        EXPECT_TRUE(outcome.dialogStayed) << what;
        // Holds only for tests that store no type of their own, since SetUp has removed the key.
        EXPECT_EQ(outcome.typeWhileOpen, "<none>") << what << ": offered again at the next start";
        EXPECT_EQ(outcome.devlink, QByteArray("previous libdevlink.so")) << what;
        EXPECT_EQ(outcome.link, QByteArray("previous libx75port.so")) << what;
        EXPECT_EQ(ProgramFolder(), (QStringList{"libdevlink.so", "libx75port.so"})) << what;
    }
    QString StoredType() { return UserSettings().value(kHwTypeKey, "<none>").toString(); }
    // Lists files only, so the two pair folders do not appear. Hidden ones are included, so a
    // staged copy with a leading dot would be noticed. The names come sorted, which fixes the
    // order in the expected lists.
    QStringList ProgramFolder() { return QDir(program_.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(HardwareSelection, EachChoiceLeavesItsTypeAndItsPair) {
    struct Case {
        const char* control;
        const char* hwType;
        const char* folder;
    };
    // Button and picture of a generation must do the same: the first two controls give type 1 from
    // old_dlls, the other two give type 2 from new_dlls.
    for (const Case& c : {Case{"version1", "1", "old_dlls"}, Case{"Image1", "1", "old_dlls"},
                          Case{"Version2", "2", "new_dlls"}, Case{"Image2", "2", "new_dlls"}}) {
        QString title, prompt;
        bool closed = false;
        testing::OnNextModal([&](QWidget* modal) {
            title = modal->windowTitle();
            prompt = modal->findChild<QLabel*>("Label1")->text();
            // The user has to choose, so the window offers no close button and Escape must leave
            // it open.
            EXPECT_FALSE(modal->windowFlags() & Qt::WindowCloseButtonHint);
            static_cast<FrmHWselect*>(modal)->pairChecker = LINTOR_PAIR_CHECK;
            QTest::keyClick(modal, Qt::Key_Escape);  // no cancel
            EXPECT_TRUE(modal->isVisible());
            QWidget* control = modal->findChild<QWidget*>(c.control);
            // A mouse click at the centre works for the push buttons and for the picture labels
            // alike; the labels have no click() of their own.
            QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
            closed = !modal->isVisible();
        });
        frmHWselect(window_.get(), program_.path());
        EXPECT_TRUE(closed) << c.control;
        EXPECT_EQ(title, "Lintor Hardware Selection");
        EXPECT_EQ(prompt, "Click on the Lintor version that you are using to set up configuration files");
        EXPECT_EQ(StoredType(), c.hwType) << c.control;
        // The line page that is already open has to learn the new type too, not only the settings.
        EXPECT_EQ(window_->FormStartUp->HardwareType(), c.hwType);
        for (const char* library : kPairLibraries)
            EXPECT_EQ(Get(library), Built(c.folder, library)) << c.control;
        EXPECT_EQ(ProgramFolder(), (QStringList{"libdevlink.so", "libx75port.so"})) << "nothing staged is left";
    }
}

TEST_F(HardwareSelection, AFailedCopyChangesNothingAndTheDialogStays) {
    // A type already stored, and different from the one tried first, shows that a failed copy
    // neither overwrites nor removes it.
    UserSettings().setValue(kHwTypeKey, "2");
    // The older build's device link is missing, as it is while it is not built.
    QFile::remove(QDir(program_.path()).filePath("old_dlls/libdevlink.so"));
    QString boxTitle, boxPrompt;
    QStringList folderAfterFailure;
    QString typeAfterFailure;
    testing::OnNextModal([&](QWidget* dialog) {
        static_cast<FrmHWselect*>(dialog)->pairChecker = LINTOR_PAIR_CHECK;
        testing::OnNextModal([&](QWidget* box) {
            boxTitle = box->windowTitle();
            boxPrompt = box->findChild<QLabel*>("prompt")->text();
            box->findChild<QPushButton*>("command1_0")->click();
        });
        dialog->findChild<QPushButton*>("version1")->click();
        // Noted before the second choice, which succeeds and replaces these files and the type.
        folderAfterFailure = ProgramFolder();
        typeAfterFailure = StoredType();
        for (const char* library : kPairLibraries) EXPECT_EQ(Get(library), QByteArray("previous ") + library);
        EXPECT_TRUE(dialog->isVisible());
        static_cast<FrmHWselect*>(dialog)->pairChecker = LINTOR_PAIR_CHECK;
        // The same dialog must still be usable after a failure. This choice succeeds and closes
        // it, which lets the call below return.
        dialog->findChild<QPushButton*>("Version2")->click();
    });
    frmHWselect(window_.get(), program_.path());
    EXPECT_EQ(boxTitle, kPairNotCopiedTitle);
    EXPECT_TRUE(boxPrompt.contains("old_dlls/libdevlink.so")) << boxPrompt.toStdString();
    EXPECT_EQ(folderAfterFailure, (QStringList{"libdevlink.so", "libx75port.so"}));
    EXPECT_EQ(typeAfterFailure, "2");
    EXPECT_EQ(Get("libdevlink.so"), Built("new_dlls", "libdevlink.so"));
}

TEST_F(HardwareSelection, ASecondLibraryThatCannotBeCopiedLeavesTheFirstUntouched) {
    // The first library is present and could be copied, so the working pair stays whole only if
    // nothing is put in place before both copies exist.
    QFile::remove(QDir(program_.path()).filePath("new_dlls/libx75port.so"));
    // Calls the installer directly, without the dialog or its pair check, so the failure comes
    // from copying alone.
    const auto failure = InstallLibraryPair(program_.path().toStdString(), kGenerationNewer);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(QString::fromStdString(failure->file).endsWith("new_dlls/libx75port.so"));
    EXPECT_EQ(Get("libdevlink.so"), QByteArray("previous libdevlink.so")) << "no mixed pair";
    EXPECT_EQ(ProgramFolder(), (QStringList{"libdevlink.so", "libx75port.so"}));
}

// A file in a pair folder that is no library for this computer would stop
// every later connection once copied. One built for another computer is
// named as such: the loader itself only says that it cannot find it.
TEST_F(HardwareSelection, AnUnusableLibraryIsNeverCopiedAndNoChoiceIsStored) {
    QByteArray random(4096, '\0');
    QRandomGenerator generator(7);
    // The fixed seed gives the same bytes in each run, so a failure can be repeated.
    for (char& byte : random) byte = static_cast<char>(generator.bounded(256));
    struct Kind {
        const char* name;
        std::function<QByteArray(const QByteArray& built)> make;
        // Left empty for random bytes, where only the file's name and the colon after it are
        // looked for in the message.
        const char* cause;  // in the message, when the file says why
    };
    const Kind kinds[] = {
        {"empty", [](const QByteArray&) { return QByteArray(); }, "the file is empty"},
        {"random", [&](const QByteArray&) { return random; }, ""},
        {"a 32-bit build", [](const QByteArray& built) { return WithClass(built, ELFCLASS32); },
         "it is not a library for this computer (built for 32-bit "},
        {"another machine's header", [](const QByteArray& built) { return WithMachine(built.left(kElfHeaderSize), EM_SPARCV9); },
         "it is not a library for this computer (built for 64-bit SPARC V9; this computer runs 64-bit "},
    };
    struct Choice {
        const char* control;
        const char* folder;
    };
    for (const Choice& choice : {Choice{"version1", "old_dlls"}, Choice{"Version2", "new_dlls"}}) {
        for (const char* library : kPairLibraries) {
            // Two folders, two libraries and four kinds give 16 selections, each with exactly one
            // bad file.
            for (const Kind& kind : kinds) {
                const std::string what = std::string(choice.folder) + "/" + library + " " + kind.name;
                const QByteArray built = Built(choice.folder, library);
                Put(Pair(choice.folder, library), kind.make(built));
                const Outcome outcome = Choose(choice.control);
                ExpectRefused(outcome, Pair(choice.folder, library) + ": " + kind.cause, what);
                // Restores the library, so the next refusal can be blamed only on the file it
                // names.
                Put(Pair(choice.folder, library), built);
            }
        }
    }
}

// A device link without a function that Lintor or the Firmware program
// calls is refused before it is copied: installed, it would be found out
// only once the tester waited in its boot loader.
TEST_F(HardwareSelection, ALibraryLackingAFunctionTheSuiteCallsIsRefused) {
    struct Choice {
        const char* control;
        const char* folder;
    };
    for (const Choice& choice : {Choice{"version1", "old_dlls"}, Choice{"Version2", "new_dlls"}}) {
        // Each name is taken out alone, so the message must name the very function that is gone.
        for (const char* function : {"FW_Download", "Layer2"}) {
            const QByteArray built = Built(choice.folder, "libdevlink.so");
            Put(Pair(choice.folder, "libdevlink.so"), WithoutExport(built, function));
            const Outcome outcome = Choose(choice.control);
            ExpectRefused(outcome, Pair(choice.folder, "libdevlink.so") + ": the library has no function " + function,
                          std::string(choice.folder) + " without " + function);
            Put(Pair(choice.folder, "libdevlink.so"), built);
        }
    }
}

TEST_F(HardwareSelection, APairOfTheOtherGenerationIsRefused) {
    // Both files come from the old build, so they fit each other and can be loaded. Only the
    // version they answer gives them away, and the message has to state it.
    for (const char* library : kPairLibraries) Put(Pair("new_dlls", library), Built("old_dlls", library));
    const Outcome outcome = Choose("Version2");
    EXPECT_TRUE(outcome.prompt.contains("new_dlls/libdevlink.so")) << outcome.prompt.toStdString();
    EXPECT_TRUE(outcome.prompt.contains(DEVLINK_VERSION_OLD_BUILD)) << outcome.prompt.toStdString();
    EXPECT_EQ(outcome.typeWhileOpen, "<none>");
    EXPECT_EQ(outcome.devlink, QByteArray("previous libdevlink.so"));
}

// The device link answers this generation's version, but the link library
// beside it is the other build's: the check that tries the pair refuses it.
TEST_F(HardwareSelection, APairOfTwoBuildsIsRefused) {
    Put(Pair("new_dlls", "libx75port.so"), Built("old_dlls", "libx75port.so"));
    const Outcome outcome = Choose("Version2");
    // The device link itself is the right one here, so the message must name both files and the
    // build of each for the user to see which does not belong.
    ExpectRefused(outcome, Pair("new_dlls", "libdevlink.so") + ": it is the new build (" DEVLINK_VERSION_NEW_BUILD ")",
                  "new_dlls with the old link library");
    EXPECT_TRUE(outcome.prompt.contains(Pair("new_dlls", "libx75port.so") + " beside it is the old build"))
        << outcome.prompt.toStdString();
}

TEST_F(HardwareSelection, ARenameThatFailsHalfWayPutsTheOldPairBack) {
    const std::string linkTarget = (QDir(program_.path()).filePath("libx75port.so")).toStdString();
    auto failIntoLinkTarget = [&](const char* from, const char* to) {
        // Fails only for the staged copy on its way to the link library's place. The rename that
        // puts the old file back has the same target, so failing on the target alone would block
        // the recovery under test.
        if (linkTarget == to && std::string(from).find(".staged") != std::string::npos) {
            // Set as the real rename would set it, so the caller finds a cause when it sees -1.
            errno = EIO;
            return -1;
        }
        return std::rename(from, to);
    };
    // The last argument replaces the rename call, which allows a failure between two renames that
    // is hard to bring about on a real disk.
    const auto failure = InstallLibraryPair(program_.path().toStdString(), kGenerationNewer, failIntoLinkTarget);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->file, linkTarget);
    EXPECT_EQ(Get("libdevlink.so"), QByteArray("previous libdevlink.so")) << "both files or neither";
    EXPECT_EQ(Get("libx75port.so"), QByteArray("previous libx75port.so"));
    EXPECT_EQ(ProgramFolder(), (QStringList{"libdevlink.so", "libx75port.so"})) << "nothing staged or set aside is left";
}

TEST_F(HardwareSelection, PicturesThatCannotBeLoadedLeaveTheirBoxesEmpty) {
    FrmHWselect dialog(program_.path());  // the temporary folder has no Images
    EXPECT_TRUE(dialog.Image1->pixmap().isNull());
    EXPECT_TRUE(dialog.Image2->pixmap().isNull());
    // The same dialog over the shipped data does load both pictures, so the empty boxes above come
    // from the missing folder.
    FrmHWselect shipped(LINTOR_DATA_DIR);
    EXPECT_FALSE(shipped.Image1->pixmap().isNull());
    EXPECT_FALSE(shipped.Image2->pixmap().isNull());
}

TEST_F(HardwareSelection, TheLinePageShowsTheGenerationsWiringPictures) {
    report::LinePage model;
    NumberHistory history;
    bool uInterface = false;
    std::array<std::string, kFrameTipCapacity> tips{};
    // Starts as type 2 while the loop begins with 1, so the first round already needs a real
    // change of pictures.
    FormStartUp page({model, history, uInterface, tips, QString(LINTOR_DATA_DIR) + "/Images", "2"});
    // Pixmaps cannot be compared directly, so both sides become images of one pixel format and
    // differ only if their pixels do.
    auto image = [](const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_RGB32); };
    const QString images = QString(LINTOR_DATA_DIR) + "/Images/";
    std::vector<QImage> sBus;
    for (const char* hwType : {"1", "2"}) {
        page.SetHardwareType(hwType);
        // Two null images compare equal, so a picture missing on both sides would pass the
        // comparison below without this check.
        EXPECT_FALSE(page.Picture3[0]->pixmap().isNull()) << hwType;
        EXPECT_EQ(image(page.Picture3[0]->pixmap()), image(LoadPictureFile(images + "straight2_" + hwType + ".jpg")))
            << hwType;
        EXPECT_EQ(image(page.Picture3[1]->pixmap()), image(LoadPictureFile(images + "crocclip2_" + hwType + ".jpg")))
            << hwType;
        sBus.push_back(image(page.Picture3[0]->pixmap()));
    }
    // If both generations had the same picture, the comparisons above could not tell whether the
    // type had any effect.
    EXPECT_NE(sBus[0], sBus[1]) << "each generation has its own picture";
}

}  // namespace
}  // namespace lintor
