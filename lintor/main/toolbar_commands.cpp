#include "lintor/main/toolbar_commands.h"

#include <QFile>
#include <QFileInfo>
#include <QMenuBar>
#include <QSettings>

#include "devlink/devlink.h"
#include "common/frmmsgbox.h"
#include "common/text_input.h"
#include "lintor/desktop/help_pages.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/desktop/registry_settings.h"
#include "lintor/desktop/shellex.h"
#include "lintor/desktop/user_settings.h"
#include "lintor/pages/report_dialogs.h"
#include "lintor/windows/strip_mnemonics.h"
#include "platform/regular_file.h"
#include "platform/unique_fd.h"

namespace lintor {

namespace {
// The trace file the user chose: a link to a file is followed, as the device
// link follows it when it saves the trace there.
constexpr platform::WriteOpenRules kTraceFileRules{.followLinks = true, .newFileMode = 0666};
}  // namespace

ToolbarCommands::ToolbarCommands(MdiFormLintor& window) : QObject(&window), window_(window) {
    AnalyserPath = kAnalyserNotFound;
    MnuReviewClick = [this] { window_.MnuReview_Click(); };
    MnuPrintClick = [this] { window_.MnuPrint_click(); };
    chooseTraceFile = [this](QString* path) {
        return SaveTraceDialog(&window_, QString::fromStdString(window_.Run().programDir), path);
    };
    const ToolbarWidgets& strip = window_.toolbar;
    for (int index = 0; index < kToolbarButtonCount; ++index)
        if (QPushButton* button = strip.BtnEnh1[index])
            connect(button, &QPushButton::clicked, this, [this, index] { BtnEnh1_Click(index); });
    connect(strip.BtnEnh2, &QPushButton::clicked, this, [this] { window_.openHelpRef(kHelpMain); });
    connect(window_.MnuTool, &QAction::triggered, this, &ToolbarCommands::MnuTool_Click);
    connect(window_.MnuReview, &QAction::triggered, this, [this] { MnuReviewClick(); });
    window_.Handler().hooks.traceAnswered = [this](std::intptr_t job, bool passed) { TraceAnswered(job, passed); };
}

void ToolbarCommands::BtnEnh1_Click(int index) {
    auto call = [](const std::function<void()>& command) {
        if (command) command();
    };
    switch (index) {
        case kToolAuto: window_.ClickAutoTestButton(); break;
        case kToolNew: call(MnuNewClick); break;
        case kToolReview: call(MnuReviewClick); break;
        case kToolToolbar: MnuTool_Click(); break;
        case kToolPrint: call(MnuPrintClick); break;
        case kToolExit: window_.close(); break;
        case kToolTrace: SwitchTrace(); break;
        case kToolAnalyser: StartAnalyser(); break;
        default: break;
    }
}

bool ToolbarCommands::ToolbarShown() const { return window_.toolbar.Picture1->isVisibleTo(&window_); }

void ToolbarCommands::ShowToolbar(bool shown) {
    ShowToolbarStrip(window_.toolbar, shown);
    for (QAction* menu : {window_.MnuAuto, window_.MnuNew, window_.MnuReview, window_.MnuTool, window_.MnuPrint,
                          window_.MnuExit})
        menu->setVisible(!shown);
    // A menu bar keeps the Alt letters of its hidden menus: shown, it would
    // take the toolbar buttons' letters from them.
    window_.menuBar()->setVisible(!shown);
    window_.MnuTool->setText(shown ? kToolbarHideCaption : kToolbarShowCaption);
}

void ToolbarCommands::MnuTool_Click() {
    const bool show = !ToolbarShown();
    ShowToolbar(show);
    UserSettings().setValue(kToolbarSettingKey, show ? "1" : "0");
    // Height 0: the window fits itself to the pages again.
    window_.resize(window_.width(), 0);
}

void ToolbarCommands::EnableAnalyserButton() {
    window_.Run().toolbarEnabled[kToolAnalyser] = AnalyserPath != kAnalyserNotFound;
    window_.ShowRunState();
}

QString TraceFileErrorText(const QString& path, const QString& why) {
    return QString(kTraceFileErrorText) + "\r\n" + path + ": " + why;
}

void ToolbarCommands::SwitchTrace() {
    if (Tracing) {
        TraceOff();
        return;
    }
    // A trace records what the tester sends: without one it would stay empty.
    if (!window_.State().SerialLinkOpen) {
        ShowMessage(kTraceNoTesterText, kButtonSetOk, kTraceFailedTitle, &window_);
        return;
    }
    QString chosen;
    if (!chooseTraceFile || !chooseTraceFile(&chosen)) return;
    LastFile = chosen;
    window_.Run().toolbarEnabled[kToolAnalyser] = false;
    window_.ShowRunState();
    // Made empty through the guarded open: a FIFO by that name would hold
    // the window until something read it; a folder or device is refused too.
    platform::FileReadError refused{};
    const platform::UniqueFd empty(platform::CreateRegularFileForWrite(QFile::encodeName(chosen).toStdString(),
                                                                       kTraceFileRules, &refused));
    if (!empty.IsOpen()) {
        const std::string why = FileRefusalText(refused, 0);  // errno of the open, before anything else runs
        ShowMessage(TraceFileErrorText(chosen, QString::fromStdString(why)), kButtonSetOk, kTraceFileErrorTitle,
                    &window_);
        return;
    }
    TraceFile = chosen;
    window_.Dll().Dll().TraceOn(QFile::encodeName(TraceFile).toStdString());
    window_.toolbar.BtnEnh1[kToolTrace]->setText(StripButtonText(kTraceOffCaption));
    emit window_.blinkingCaptionShown();
    Tracing = true;
}

void ToolbarCommands::TraceOff() {
    Tracing = false;
    window_.Dll().Dll().TraceOff();
    EnableAnalyserButton();
    window_.toolbar.BtnEnh1[kToolTrace]->setText(StripButtonText(kTraceOnCaption));
}

void ToolbarCommands::StopTrace() {
    if (Tracing) TraceOff();
}

void ToolbarCommands::TraceAnswered(long long job, bool passed) {
    if (passed) return;
    // A trace that did not start is not running; one that was not saved is said so.
    if (job == DVLC_TRACE_ON && !Tracing) return;  // already switched off
    if (job == DVLC_TRACE_ON) {
        Tracing = false;
        EnableAnalyserButton();
        window_.toolbar.BtnEnh1[kToolTrace]->setText(StripButtonText(kTraceOnCaption));
        // The file made for it holds nothing: it is no trace.
        if (QFileInfo(TraceFile).size() == 0) QFile::remove(TraceFile);
        ShowMessage(kTraceNotStartedText, kButtonSetOk, kTraceFailedTitle, &window_);
    } else {
        ShowMessage(QString(kTraceNotSavedText) + "\r\n" + TraceFile, kButtonSetOk, kTraceFailedTitle, &window_);
    }
}

void ToolbarCommands::StartAnalyser() {
    DevLinkBinding& dll = window_.Dll().Dll();
    dll.DVLTRACE(kAnalyserLaunchTrace);
    shellex(dll, AnalyserPath + "/" + kAnalyserProgram, kAnalyserShowCommand, {TraceFile}, QString());
}

}  // namespace lintor
