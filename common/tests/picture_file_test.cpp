// Pictures of the program folder: a name taken by no picture file gives no
// picture at once and in little memory; a picture file gives its picture.
#include "common/picture_file.h"

#include <gtest/gtest.h>

#include <chrono>

#include "testing/files/bad_files.h"
#include "testing/pty/pty.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

using testing_files::BadFile;

TEST(PictureFile, ANameTakenByNoPictureFileGivesNoPicturePromptly) {
    testing::EnsureApplication();
    testing_pty::TempFolder folder;
    for (BadFile kind : {BadFile::Folder, BadFile::Fifo, BadFile::LinkToDevZero, BadFile::OverLimit}) {
        SCOPED_TRACE(testing_files::BadFileName(kind));
        const auto path = folder.Path() / (std::string(testing_files::BadFileName(kind)) + ".jpg");
        testing_files::MakeBadFile(kind, path, kMaxPictureFileSize);
        const QString name = QString::fromStdString(path.string());
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(ReadPictureFile(name).isEmpty());
        EXPECT_TRUE(LoadPicture(name).isNull());
        EXPECT_LT(std::chrono::steady_clock::now() - start, testing_files::kPromptly);
        EXPECT_LT(testing_files::PeakMemoryGrowth([&] { (void)LoadPicture(name); }), testing_files::kFewMegabytes);
    }
    EXPECT_FALSE(LoadPicture(QString(LINTOR_DATA_DIR) + "/Images/texture.jpg").isNull());
}

}  // namespace
}  // namespace lintor
