#pragma once
// The main window over the fake device link, headless, with its program
// folder and the user's folders in a temporary place.
#include <gtest/gtest.h>

#include <memory>

#include "common/gui_time.h"
#include "lintor/desktop/skin.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/main/tests/toolbar_test_home.h"
#include "lintor/pages/report_dialogs.h"
#include "testing/fake_devlink/fake_devlink_library.h"
#include "testing/qt/qt_test_support.h"

namespace lintor::toolbar_test {

class FakeLinkWindow : public ::testing::Test {
protected:
    void SetUp() override {
        UserHome();
        testing::EnsureApplication();
        GuiTime::SetScale(kTestTimeScale);
        ASSERT_TRUE(QDir(program_.path()).mkpath(kResultsFolder));
        window_ = std::make_unique<MdiFormLintor>(dll_);
        window_->SetProgramDir(program_.path());
    }
    void TearDown() override {
        fake_.Reset();  // no post may race the window's end
        window_.reset();
        GuiTime::SetScale(1.0);
    }

    QTemporaryDir program_;
    testing_fake_devlink::FakeDevlinkLibrary fake_{FAKE_DEVLINK};
    DevLinkBinding binding_{FAKE_DEVLINK};
    Test_Dll dll_{binding_};
    std::unique_ptr<MdiFormLintor> window_;
};

// The window skinned, at its start size and shown, as the program shows it.
class ShownWindow : public FakeLinkWindow {
protected:
    static constexpr QSize kStartSize{1024, 740};
    void SetUp() override {
        FakeLinkWindow::SetUp();
        Skin(window_.get());
        window_->resize(kStartSize);
        window_->show();
    }
};

}  // namespace lintor::toolbar_test
