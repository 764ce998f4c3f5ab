// The strips around the pages as they are drawn, headless: every text of
// the toolbar, the run strip and the status strip reads well on its face.
#include <QCoreApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>

#include "lintor/main/tests/toolbar_fixture.h"
#include "lintor/runs/run_control.h"
#include "testing/qt/text_contrast.h"

namespace lintor {
namespace {

using testing::Contrast;
using testing::kReadableContrast;
using toolbar_test::ShownWindow;

class StripLooks : public ShownWindow {
protected:

    // Every text shown in the three strips, in the colour it is set to and
    // in the pixels drawn, against the face most of its text area shows.
    // Returns how many texts it checked.
    int ExpectEveryTextReadable() {
        QCoreApplication::processEvents();
        int checked = 0;
        for (QWidget* strip : {window_->toolbar.Picture1, window_->runStrip.strip,
                               static_cast<QWidget*>(window_->statusStrip.Frame2[kStatusStrip])}) {
            QList<QWidget*> widgets = strip->findChildren<QWidget*>();
            widgets << strip;
            for (QWidget* widget : widgets) {
                if (!widget->isVisible() || testing::TextOf(widget).isEmpty()) continue;
                SCOPED_TRACE(widget->objectName().toStdString() + " \"" + testing::TextOf(widget).toStdString() +
                             "\"" + (widget->isEnabled() ? "" : " disabled"));
                const QColor face = testing::FaceBehindText(widget);
                const QPalette::ColorGroup group = widget->isEnabled() ? QPalette::Active : QPalette::Disabled;
                const QColor text = widget->palette().color(group, widget->foregroundRole());
                const std::string on = " on " + face.name().toStdString();
                EXPECT_GE(Contrast(text, face), kReadableContrast) << text.name().toStdString() << on;
                const QColor drawn = testing::StrongestTextPixel(widget, face);
                EXPECT_GE(Contrast(drawn, face), kReadableContrast) << "drawn " << drawn.name().toStdString() << on;
                ++checked;
            }
        }
        return checked;
    }
};

// The live strips of a connected window: the numbers of a call and the
// title of an automatic test shown, Run Test idle and running, Next Page
// and Save Results, buttons enabled and disabled.
TEST_F(StripLooks, EveryTextOfTheStripsIsReadable) {
    RunControl& run = window_->Run();
    window_->State().Connected = true;
    window_->Handler().Status = {"0891234567", "0891234568", "0897654321"};
    run.statusFrameVisible[kTitleFrame] = true;
    window_->statusStrip.Label1[0]->setText("Site A full");
    run.toolbarEnabled[kToolAnalyser] = false;
    run.LoadPage(kLinePage);
    EXPECT_GE(ExpectEveryTextReadable(), 15);

    SCOPED_TRACE("running");
    run.RunTest = {true, true, kAbortAutoTestCaption, kRunRunningText, kRunRunningFace};
    run.NextButton.enabled = false;
    run.toolbarEnabled[kToolAuto] = run.toolbarEnabled[kToolPrint] = false;
    window_->ShowRunState();
    ExpectEveryTextReadable();

    SCOPED_TRACE("saving");
    run.ResultsUnsaved = true;
    run.LoadPage(kBertPage);
    ASSERT_TRUE(window_->runStrip.NextButton->isVisible());
    ExpectEveryTextReadable();

    SCOPED_TRACE("disabled run strip");
    run.RunTest.enabled = run.PreviousButton.enabled = run.NextButton.enabled = false;
    window_->ShowRunState();
    ExpectEveryTextReadable();
}

}  // namespace
}  // namespace lintor
