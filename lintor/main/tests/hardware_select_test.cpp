// The hardware selection in a temporary program folder with stand-in
// library pairs: what each choice leaves there, and a copy that fails.
#include "lintor/main/frm_hw_select.h"

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QSettings>
#include <QTest>

#include "lintor/main/form_start_up.h"
#include "lintor/main/library_pair.h"
#include "lintor/main/tests/toolbar_fixture.h"
#include "lintor/main/user_settings.h"

namespace lintor {
namespace {

using toolbar_test::FakeLinkWindow;

class HardwareSelection : public FakeLinkWindow {
protected:
    void SetUp() override {
        FakeLinkWindow::SetUp();
        UserSettings().remove(kHwTypeKey);
        for (const char* folder : {"old_dlls", "new_dlls"})
            for (const char* library : kPairLibraries) Put(QString(folder) + "/" + library, QString(folder) + " " + library);
        for (const char* library : kPairLibraries) Put(library, QString("previous ") + library);
    }
    void Put(const QString& name, const QString& text) {
        const QString path = QDir(program_.path()).filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    QString Get(const QString& name) {
        QFile f(QDir(program_.path()).filePath(name));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString("<missing>");
    }
    QString StoredType() { return UserSettings().value(kHwTypeKey, "<none>").toString(); }
    QStringList ProgramFolder() { return QDir(program_.path()).entryList(QDir::Files | QDir::Hidden); }
};

TEST_F(HardwareSelection, EachChoiceLeavesItsTypeAndItsPair) {
    struct Case {
        const char* control;
        const char* hwType;
        const char* folder;
    };
    for (const Case& c : {Case{"version1", "1", "old_dlls"}, Case{"Image1", "1", "old_dlls"},
                          Case{"Version2", "2", "new_dlls"}, Case{"Image2", "2", "new_dlls"}}) {
        QString title, prompt;
        bool closed = false;
        testing::OnNextModal([&](QWidget* modal) {
            title = modal->windowTitle();
            prompt = modal->findChild<QLabel*>("Label1")->text();
            EXPECT_FALSE(modal->windowFlags() & Qt::WindowCloseButtonHint);
            QTest::keyClick(modal, Qt::Key_Escape);  // no cancel
            EXPECT_TRUE(modal->isVisible());
            QWidget* control = modal->findChild<QWidget*>(c.control);
            QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
            closed = !modal->isVisible();
        });
        frmHWselect(window_.get(), program_.path());
        EXPECT_TRUE(closed) << c.control;
        EXPECT_EQ(title, "Lintor Hardware Selection");
        EXPECT_EQ(prompt, "Click on the Lintor version that you are using to set up configuration files");
        EXPECT_EQ(StoredType(), c.hwType) << c.control;
        EXPECT_EQ(window_->FormStartUp->HardwareType(), c.hwType);
        for (const char* library : kPairLibraries)
            EXPECT_EQ(Get(library), QString(c.folder) + " " + library) << c.control;
        EXPECT_EQ(ProgramFolder(), (QStringList{"libdevlink.so", "libx75port.so"})) << "nothing staged is left";
    }
}

TEST_F(HardwareSelection, AFailedCopyChangesNothingAndTheDialogStays) {
    UserSettings().setValue(kHwTypeKey, "2");
    // The older build's device link is missing, as it is while it is not built.
    QFile::remove(QDir(program_.path()).filePath("old_dlls/libdevlink.so"));
    QString boxTitle, boxPrompt;
    QStringList folderAfterFailure;
    QString typeAfterFailure;
    testing::OnNextModal([&](QWidget* dialog) {
        testing::OnNextModal([&](QWidget* box) {
            boxTitle = box->windowTitle();
            boxPrompt = box->findChild<QLabel*>("prompt")->text();
            box->findChild<QPushButton*>("command1_0")->click();
        });
        dialog->findChild<QPushButton*>("version1")->click();
        folderAfterFailure = ProgramFolder();
        typeAfterFailure = StoredType();
        for (const char* library : kPairLibraries) EXPECT_EQ(Get(library), QString("previous ") + library);
        EXPECT_TRUE(dialog->isVisible());
        dialog->findChild<QPushButton*>("Version2")->click();
    });
    frmHWselect(window_.get(), program_.path());
    EXPECT_EQ(boxTitle, kPairNotCopiedTitle);
    EXPECT_TRUE(boxPrompt.contains("old_dlls/libdevlink.so")) << boxPrompt.toStdString();
    EXPECT_EQ(folderAfterFailure, (QStringList{"libdevlink.so", "libx75port.so"}));
    EXPECT_EQ(typeAfterFailure, "2");
    EXPECT_EQ(Get("libdevlink.so"), "new_dlls libdevlink.so");
}

TEST_F(HardwareSelection, ASecondLibraryThatCannotBeCopiedLeavesTheFirstUntouched) {
    QFile::remove(QDir(program_.path()).filePath("new_dlls/libx75port.so"));
    const auto failure = InstallLibraryPair(program_.path().toStdString(), kGenerationNewer);
    ASSERT_TRUE(failure);
    EXPECT_TRUE(QString::fromStdString(failure->file).endsWith("new_dlls/libx75port.so"));
    EXPECT_EQ(Get("libdevlink.so"), "previous libdevlink.so") << "no mixed pair";
    EXPECT_EQ(ProgramFolder(), (QStringList{"libdevlink.so", "libx75port.so"}));
}

TEST_F(HardwareSelection, PicturesThatCannotBeLoadedLeaveTheirBoxesEmpty) {
    FrmHWselect dialog(program_.path());  // the temporary folder has no Images
    EXPECT_TRUE(dialog.Image1->pixmap().isNull());
    EXPECT_TRUE(dialog.Image2->pixmap().isNull());
    FrmHWselect shipped(LINTOR_DATA_DIR);
    EXPECT_FALSE(shipped.Image1->pixmap().isNull());
    EXPECT_FALSE(shipped.Image2->pixmap().isNull());
}

TEST_F(HardwareSelection, TheLinePageShowsTheGenerationsWiringPictures) {
    report::LinePage model;
    NumberHistory history;
    bool uInterface = false;
    std::array<std::string, kFrameTipCapacity> tips{};
    FormStartUp page({model, history, uInterface, tips, QString(LINTOR_DATA_DIR) + "/Images", "2"});
    auto image = [](const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_RGB32); };
    const QString images = QString(LINTOR_DATA_DIR) + "/Images/";
    std::vector<QImage> sBus;
    for (const char* hwType : {"1", "2"}) {
        page.SetHardwareType(hwType);
        EXPECT_FALSE(page.Picture3[0]->pixmap().isNull()) << hwType;
        EXPECT_EQ(image(page.Picture3[0]->pixmap()), image(LoadPictureFile(images + "straight2_" + hwType + ".jpg")))
            << hwType;
        EXPECT_EQ(image(page.Picture3[1]->pixmap()), image(LoadPictureFile(images + "crocclip2_" + hwType + ".jpg")))
            << hwType;
        sBus.push_back(image(page.Picture3[0]->pixmap()));
    }
    EXPECT_NE(sBus[0], sBus[1]) << "each generation has its own picture";
}

}  // namespace
}  // namespace lintor
