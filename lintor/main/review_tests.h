#pragma once
// Review mode and the review dialog of the main window: showing a saved
// report in place of the live results and resuming the live test unchanged,
// and the tests stored in the handheld (list, upload and conversion, clear).
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

#include "common/defaults.h"
#include "lintor/review/form_hand_held_tests.h"
#include "lintor/session/reference_tables.h"
#include "lintor/review/vtm2lnt_converter.h"
#include "lintor/pages/line_page_rules.h"
#include "lintor/pages/report_model.h"
#include "lintor/runs/bert_run.h"
#include "lintor/windows/toolbar_strip.h"

namespace lintor {

class MdiFormLintor;

inline constexpr int kMessageTestRunning = 3;
inline constexpr int kReviewDialogDelayMs = 100;
inline constexpr const char* kReviewMenuCaption = "  &Review Test";
inline constexpr const char* kResumeMenuCaption = "  &Resume Test";

class ReviewTests : public QObject {
    Q_OBJECT
public:
    explicit ReviewTests(MdiFormLintor& window);
    ~ReviewTests() override;

    void SetProgramDir(const QString& dir);
    void SetReferenceData(const Defaults& limits, const CauseTextTable& causes);

    // The Review command of the menu and the toolbar.
    void MnuReview_Click();
    // Enters review mode with the report `fname`; false when it is refused
    // or the live pages could not be saved first.
    bool loadandshow(const QString& fname);
    // Leaves review mode (unless `stay`): the live pages come back as they
    // were, on the page shown before.
    int ShowView(bool stay);

    Vtm2LntConverter& Converter() { return converter_; }

    int PageBeforeReview = 1;

private:
    void ShowDialog();
    void SetPageInputs(bool enabled);
    void ReportShownFromDialog();
    void ConversionFinished(const ConversionOutcome& outcome);
    QString CurrentReportPath() const;

    // The live pages as they were when review mode was entered.
    struct LivePages {
        report::ReportPages pages;
        std::string servicesB1Label, servicesB2Label;
        line_page::LineLayout layout;
        G821Looks bertLooks;
    };

    MdiFormLintor& w_;
    QString programDir_;
    Vtm2LntConverter converter_;
    QPointer<FormHandHeldTests> dialog_;
    std::optional<LivePages> live_;
};

}  // namespace lintor
