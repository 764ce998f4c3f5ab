#pragma once
// The automatic test as the user starts it, over the end-to-end fixture: a
// stored pattern, the Auto Test button and "Run Full Auto Test".
#include <QDir>
#include <QPushButton>
#include <fstream>

#include "lintor/runs/auto_patterns.h"
#include "lintor/main/tests/lintor_e2e_fixture.h"

namespace lintor {

// After the connection every pause of the run is cut further: the 10 s
// pause after a failed step then takes 200 ms.
constexpr double kRunTimeScale = 0.02;
constexpr std::uint8_t kFailingKind = 0;  // the first bearer service's block byte
constexpr int kOneMinute = 0;             // the bit error page's first "Test Time"
constexpr const char* kPatternTitle = "Two bearers, one minute";

class AutoTestEndToEnd : public LintorEndToEnd {
protected:
    // A pattern of two bearer services and a one-minute bit error test to
    // the B2 number, as the dialog would have saved it.
    void StorePattern() {
        report::ReportPages pages = window_->Pages();
        pages.services.bearer[0].checked = pages.services.bearer[1].checked = true;
        pages.bert.combos[0].selected = kOneMinute;
        pages.bert.destination = "B2 = 04567";
        const QDir dat(QDir(TheFolders().program.path()).filePath(patterns::kPatternFolder));
        ASSERT_TRUE(dat.mkpath("."));
        const std::string file = patterns::PatternFileName(1);
        std::ofstream(dat.filePath(QString::fromStdString(file)).toStdString(), std::ios::binary)
            << patterns::ComposePatternFile(pages);
        ASSERT_FALSE(patterns::WriteIndex(dat.filePath(patterns::kIndexFileName).toStdString(),
                                          {{kPatternTitle, "17/12/2026 09:30:00", "", file}}));
    }
    // The Auto Test button, then "Run Full Auto Test" in the dialog; returns
    // when the chain has ended. Keeps the pages that ran under "Abort Auto
    // Test", in the order their records came.
    void RunFullAutoTest() {
        autoPages_.clear();
        window_->onRecord = [this](std::intptr_t) {
            const RunControl& run = window_->Run();
            if (run.RunTest.caption == kAbortAutoTestCaption &&
                (autoPages_.empty() || autoPages_.back() != run.CurrentPage))
                autoPages_.push_back(run.CurrentPage);
        };
        QString dialog;
        testing::OnNextModal([&](QWidget* modal) {
            dialog = modal->objectName();
            modal->findChild<QPushButton*>("command5")->click();
        });
        window_->toolbar.BtnEnh1[kToolAuto]->click();
        window_->onRecord = nullptr;
        EXPECT_EQ(dialog, "FormAuto");
    }
    std::vector<int> autoPages_;
};

}  // namespace lintor
