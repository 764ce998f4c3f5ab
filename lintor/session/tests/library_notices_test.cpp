// The device link's notices: given on a thread of the library, shown later
// on the GUI thread; the library never waits for them.
#include "common/library_notices.h"
#include "lintor/session/devlink_binding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "testing/fake_devlink/fake_devlink.h"
#include "testing/qt/qt_test_support.h"

namespace lintor {
namespace {

TEST(LibraryNotices, AreShownOnTheGuiThreadWhileTheLibraryGoesOn) {
    testing::EnsureApplication();
    void* handle = ::dlopen(FAKE_DEVLINK, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(handle, nullptr);
    auto notice = reinterpret_cast<FakeDevlink_NoticeFn>(::dlsym(handle, "FakeDevlink_Notice"));
    DevLinkBinding binding{FAKE_DEVLINK};
    binding.ReadStructureFunction();  // opened, as by the first request
    QWidget owner;
    {
        LibraryNotices notices(binding, &owner, "Lintor", NoticeBoxes::Modal);
        int beeps = 0;
        notices.beep = [&] { ++beeps; };
        // Each returns while nothing has been shown: the giving thread is free.
        notice(NOTICE_BOX, NOTICE_ICON_WARNING, "The file \xC3\xA4.VTM was refused.");
        notice(NOTICE_BEEP, NOTICE_ICON_WARNING, "refused file");
        EXPECT_EQ(beeps, 0);
        QString title, prompt;
        testing::AnswerNextMessageBox(&title, &prompt);
        QElapsedTimer clock;
        clock.start();
        while ((beeps == 0 || prompt.isEmpty()) && clock.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        EXPECT_EQ(title, "Lintor");
        EXPECT_TRUE(prompt.startsWith(QString::fromUtf8("The file \xC3\xA4.VTM was refused."))) << prompt.toStdString();
        EXPECT_EQ(beeps, 1);
    }
    // Unregistered with the object: a later notice reaches nobody.
    notice(NOTICE_BOX, NOTICE_ICON_NONE, "late");
    QCoreApplication::processEvents();
    ::dlclose(handle);
}

// A fresh program folder has no library until the hardware choice copies
// one in, after the window is up: listening for notices must not open it.
TEST(LibraryNotices, WaitForTheLibraryToBeOpenedFirst) {
    testing::EnsureApplication();
    QTemporaryDir programFolder;
    const QString library = programFolder.filePath(kDevLinkLibraryName);
    DevLinkBinding binding{library.toStdString(),
                           [](const std::string& message) { throw std::runtime_error(message); }};
    int beeps = 0;
    try {
        LibraryNotices notices(binding, nullptr, "Lintor", NoticeBoxes::Modal);
        notices.beep = [&] { ++beeps; };
        ASSERT_TRUE(QFile::copy(FAKE_DEVLINK, library));
        binding.ReadStructureFunction();
        void* handle = ::dlopen(library.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(handle, nullptr);
        reinterpret_cast<FakeDevlink_NoticeFn>(::dlsym(handle, "FakeDevlink_Notice"))(NOTICE_BEEP, 0, "beep");
        QElapsedTimer clock;
        clock.start();
        while (beeps == 0 && clock.elapsed() < 5000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ::dlclose(handle);
    } catch (const std::runtime_error& error) {
        FAIL() << error.what();
    }
    EXPECT_EQ(beeps, 1) << "the notices were not heard once the library was opened";
}

}  // namespace
}  // namespace lintor
