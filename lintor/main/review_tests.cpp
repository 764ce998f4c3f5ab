#include "lintor/main/review_tests.h"

#include <QApplication>
#include <QDir>

#include "devlink/devlink.h"
#include "common/frmmsgbox.h"
#include "lintor/pages/wait_file.h"
#include "lintor/main/connection_sequence.h"
#include "lintor/windows/form_bert.h"
#include "lintor/windows/line_page.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/main/page_runs.h"
#include "lintor/runs/cut_short.h"
#include "lintor/pages/report_dialogs.h"
#include "lintor/windows/strip_mnemonics.h"

namespace lintor {

ReviewTests::ReviewTests(MdiFormLintor& window)
    : QObject(&window), w_(window), converter_(window.Dll(), std::string()) {
    MessageHooks& handler = w_.Handler().hooks;
    handler.beginConversion = [this](const std::string&) { converter_.UploadAnswered(); };
    handler.conversionStep = [this] { converter_.ConversionStep(); };
    // Saving while a report is reviewed saves the live test, never the report shown.
    w_.Run().hooks.leaveReview = [this] { ShowView(false); };
    // The stored-test list shows in the dialog while it is open.
    handler.modelsChanged = [this, shown = handler.modelsChanged] {
        if (shown) shown();
        if (dialog_) dialog_->ShowStoredTests(w_.Handler().StoredTests);
    };
    ConversionHooks& h = converter_.hooks;
    Test_Dll& dll = w_.Dll();
    h.convert = [&dll](const std::string& path) { dll.Dll().ConvertVtm2Lnt(path); };
    h.next = [&dll] { dll.Dll().DoConvertVtm2Lnt(); };
    h.discard = [&dll] { dll.Dll().DiscardConversion(); };
    h.clearStoredTest = [&dll](const std::string& entry) { dll.Dll().ClearTR(entry); };
    h.makeReadOnly = [](const std::string& path) { WaitAndMakeReadOnly(QString::fromStdString(path)); };
    h.now = [] { return platform::Clock::Default().LocalNow(); };
    h.finished = [this](const ConversionOutcome& outcome) { ConversionFinished(outcome); };
}

ReviewTests::~ReviewTests() = default;

void ReviewTests::SetProgramDir(const QString& dir) {
    programDir_ = dir;
    converter_.SetResultsFolder(QDir(dir).filePath(kResultsFolder).toStdString());
}

void ReviewTests::SetReferenceData(const Defaults& limits, const CauseTextTable& causes) {
    converter_.SetReferenceData(limits, causes);
}

QString ReviewTests::CurrentReportPath() const { return QDir(programDir_).filePath(kCurrentReport); }

void ReviewTests::MnuReview_Click() {
    RunControl& run = w_.Run();
    if (run.ReviewMode) {
        ShowView(false);
        return;
    }
    if (run.TestRunning) {
        if (run.hooks.message) run.hooks.message(kMessageTestRunning, kButtonSetOk);
        return;
    }
    QLabel* status = w_.FormStartUp->Label2;
    // A network check in progress is stopped before the dialog opens.
    if (status->text() == kCaptionCheckingNetwork) w_.Dll().Dll().Break();
    run.toolbarEnabled[kToolNew] = true;
    w_.FormStartUp->Frame3->hide();
    status->clear();
    w_.State().CancelConnect = true;
    w_.ShowRunState();
    w_.delay(kReviewDialogDelayMs);
    ShowDialog();
}

void ReviewTests::ShowDialog() {
    const bool connected = w_.State().SerialLinkOpen;
    FormHandHeldTests dialog(&w_, QDir(programDir_).filePath(kResultsFolder), connected);
    dialog_ = &dialog;
    dialog.loadFile = [this](const QString& path) {
        if (loadandshow(path)) ReportShownFromDialog();
    };
    dialog.uploadEntry = [this](const std::string& entry) {
        // One upload at a time, so that only the entry that was uploaded is cleared.
        if (converter_.Busy()) return;
        // The tester matches the entry as it sent it; only the file name is made safe.
        w_.Dll().Dll().UploadTR(entry, converter_.RequestUpload(entry));
    };
    dialog.clearEntry = [this](const std::string& entry) { w_.Dll().Dll().ClearTR(entry); };
    if (connected) w_.Dll().Dll().UploadTRL();
    dialog.exec();
    dialog_ = nullptr;
    converter_.ForgetUpload();
}

void ReviewTests::ReportShownFromDialog() {
    RunControl& run = w_.Run();
    run.RunTest.enabled = false;
    run.toolbarEnabled[kToolAuto] = false;
    w_.ShowRunState();
}

bool ReviewTests::loadandshow(const QString& fname) {
    RunControl& run = w_.Run();
    // run.ReviewFile: the report last written or read, which printing shows while reviewing.
    QString file = QString::fromStdString(run.ReviewFile);
    // A report shown while another is reviewed (a conversion that ended
    // meanwhile) keeps the live pages taken when the review began.
    std::optional<LivePages> live;
    if (!run.ReviewMode || !live_) {
        // Resume restores what this snapshot saved: without it there is no review.
        const bool saved = WriteReportFile(CurrentReportPath(), run.ReportedPages(), platform::Clock::Default().LocalNow(), &w_, &file);
        run.ReviewFile = file.toStdString();
        if (!saved) return false;
        live = LivePages{w_.Pages(), run.ServicesB1Label, run.ServicesB2Label, w_.FormStartUp->CurrentLayout(),
                         w_.PageRunner().bertLooks};
        PageBeforeReview = run.CurrentPage;
    }
    const bool read = ReadReportFile(fname, w_.Pages(), &w_, &file);
    run.ReviewFile = file.toStdString();
    if (!read) return false;
    if (live) live_ = std::move(live);
    run.ReviewedReport = file.toStdString();
    run.ServicesB1Label = w_.Pages().line.b1Number;
    run.ServicesB2Label = w_.Pages().line.b2Number;
    w_.FormStartUp->ShowLayout(line_page::LayoutOfLine(w_.Pages().line));
    // The report keeps the bit error results' values only: their looks follow from them.
    w_.PageRunner().SetBertLooks(G821LooksOf(w_.Pages().bert.g821));
    w_.MnuReview->setText(kResumeMenuCaption);
    if (QPushButton* b = w_.toolbar.BtnEnh1[kToolReview]) b->setText(StripButtonText(kResumeButtonCaption));
    emit w_.blinkingCaptionShown();
    // Review mode first: the page then shows without its Save button.
    run.ReviewMode = true;
    run.LoadPage(run.CurrentPage);
    SetPageInputs(false);
    return true;
}

int ReviewTests::ShowView(bool stay) {
    if (stay) return 0;
    RunControl& run = w_.Run();
    run.ReviewMode = false;
    run.ReviewedReport.clear();
    w_.MnuReview->setText(kReviewMenuCaption);
    if (QPushButton* b = w_.toolbar.BtnEnh1[kToolReview]) b->setText(StripButtonText(kReviewButtonCaption));
    // The pages come back from the snapshot taken with "Current.LNT": a
    // report read back would give untested cells a help text they never had.
    if (live_) {
        w_.Pages() = live_->pages;
        run.ServicesB1Label = live_->servicesB1Label;
        run.ServicesB2Label = live_->servicesB2Label;
        w_.FormStartUp->ShowLayout(live_->layout);
        w_.PageRunner().SetBertLooks(live_->bertLooks);
        live_.reset();
    }
    run.ReviewFile = CurrentReportPath().toStdString();
    run.LoadPage(PageBeforeReview);
    SetPageInputs(true);
    if (run.hooks.setserviceenables) run.hooks.setserviceenables();
    w_.ShowRunState();
    return 0;
}

void ReviewTests::SetPageInputs(bool enabled) {
    RunControl& run = w_.Run();
    run.lineInputsEnabled = run.servicesInputsEnabled = run.bertInputsEnabled = enabled;
    w_.FormBert->List1->setVisible(enabled);  // the destination list
    w_.ShowRunState();
}

void ReviewTests::ConversionFinished(const ConversionOutcome& outcome) {
    if (!outcome.report.empty()) w_.Run().LastFile = outcome.report;
    if (outcome.message)
        ShowMessage(QString::fromStdString(*outcome.message), kButtonSetOk, kConversionTitle, dialog_ ? static_cast<QWidget*>(dialog_.data()) : &w_);
    if (!outcome.converted) return;  // the dialog stays open
    // A report converted while a page runs is kept in the results folder,
    // but the run's pages are not replaced.
    if (w_.Run().TestRunning) return;
    // Inside the dialog's own loop: done() only ends that loop once this returns.
    if (dialog_) dialog_->done(QDialog::Accepted);
    if (loadandshow(QString::fromStdString(outcome.report))) ReportShownFromDialog();
}

}  // namespace lintor
