// The device link's notices: given on a thread of the library, shown later
// on the GUI thread; the library never waits for them.
#include "lintor/common/library_notices.h"
#include "lintor/main/devlink_binding.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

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

}  // namespace
}  // namespace lintor
