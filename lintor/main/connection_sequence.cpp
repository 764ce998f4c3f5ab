/*
 * Takes the tester from an unopened serial port to a checked line. ConnectHandheld opens the port,
 * DetectAndCheck goes through the line stages and names an outcome, and a closing method turns
 * that outcome into enabled buttons and, where needed, a message. Each stage hands a library job
 * to the window's WaitForJob and goes by how the wait ended, while details such as UInterface,
 * CallForwardActive and AbortAll are read from the window's shared state. A "Retry" answer goes
 * back through MnuNew_Click, and an aborted run returns without a message.
 */
#include "lintor/main/connection_sequence.h"

#include <QDir>
#include <QFile>
#include <QSettings>

#include "devlink/devlink.h"
#include "common/frmmsgbox.h"
#include "common/gui_time.h"
#include "common/program_start.h"
#include "lintor/windows/line_page.h"
#include "lintor/main/main_window_life.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/desktop/user_settings.h"
#include "platform/port_map.h"

namespace lintor {

namespace {
// Must stay equal to kHardwareTypeSetting in user_settings.h: the check for a stored hardware
// choice looks for that section and key.
constexpr const char* kHardwareTypeKey = "Software/HWtype";
}  // namespace

// False means only that the run was aborted, during the wait or the pause after it. A check that
// ends in another way still gives true, so the result does not tell whether the layer came up. A
// job other than DVLC_LAYER1 runs the layer 2 check.
bool RunLayerCheck(MdiFormLintor& window, int job) {
    Test_Dll& dll = window.Dll();
    const WaitEnd end = window.WaitForJob({job}, [&dll, job] {
        if (job == DVLC_LAYER1)
            dll.Dll().Layer1();
        else
            dll.Dll().Layer2();
    });
    if (end == WaitEnd::Aborted) return false;
    window.delay(kLayerPauseMs);
    return !window.State().AbortAll;
}

// "Port: COM1 (/dev/ttyS0; no link in the port map)": the device a port
// that never answered stands for, as the port map gives it now.
QString UnansweredPortDetail(int comPort) {
    return QString::fromUtf8(platform::kPortLineText.data(), platform::kPortLineText.size()) + QFile::decodeName(QByteArray::fromStdString(platform::ComPortLabel(comPort)));
}

// Empty when the library left no reason in Strings[0]; otherwise the port's label, a colon and
// that reason.
QString PortRefusalDetail(int comPort, const Test_Dll& refusal) {
    const std::string& reason = refusal.Strings[0];
    if (reason.empty()) return {};
    // The device the library tried, named as the file system spells it.
    return QFile::decodeName(QByteArray::fromStdString(platform::ComPortLabel(comPort, refusal.PathBytes))) + ": " +
           QString::fromStdString(reason);
}

ConnectionSequence::ConnectionSequence(MdiFormLintor& window, MainWindowLife& life, const QString& programDir)
    : QObject(&window), window_(window), life_(life), programDir_(programDir) {
    startDetached = [](const QString& program, const QStringList& arguments, const QString& folder) {
        return StartDetached(program, arguments, folder);
    };
    showMessage = [this](const QString& prompt, int buttonSet, const QString& title) {
        return ShowMessage(prompt, buttonSet, title, &window_);
    };
    showPortMessage = [this](int entry, int buttonSet, const QString& detail) {
        return ShowTableMessage(window_.Messages(), entry, buttonSet, &window_, detail);
    };
    // The hook holds a plain pointer to this object, so it may be called only while the sequence
    // lives; the window owns the sequence as its QObject parent.
    life_.ConnectHandheld = [this] { ConnectHandheld(); };
}

void ConnectionSequence::Captions(const QString& large, const QString& small) {
    FormStartUp& page = *window_.FormStartUp;
    page.Label2->setText(large);
    page.Label5->setText(small);
}

// Leaves Label5 as it is, since the next Captions call sets both texts. Calling this twice in a
// row changes nothing more.
void ConnectionSequence::EndProgress() {
    FormStartUp& page = *window_.FormStartUp;
    page.Label2->setText(QString());
    page.Frame3->hide();
    page.Timer1.stop();
}

// Only switches buttons on: those not listed keep their state. The flags are all set before
// ShowRunState is called once.
void ConnectionSequence::Enable(std::initializer_list<int> buttons) {
    for (int b : buttons) window_.Run().toolbarEnabled[b] = true;
    window_.ShowRunState();
}

void ConnectionSequence::ConnectHandheld() {
    LintorState& state = window_.State();
    FormStartUp& page = *window_.FormStartUp;
    Test_Dll& dll = window_.Dll();
    // Cleared before the first wait, because the later stages test AbortAll and would end this run
    // over an abort of the last one.
    state.AbortAll = false;
    state.Connected = false;
    window_.Pages().line.busType.clear();
    window_.ShowRunState();
    page.B1_Number_Entry->setFocus();

    window_.StartTestThread();
    WaitRequest version{DVLC_DLL_VERSION};
    version.clearLastJob = false;
    if (window_.WaitForJob(version, [&dll] { dll.Dll().RequestDLLVersion(); }) == WaitEnd::Aborted) return;

    // Hides what an earlier connection left on the page; showinfo brings back the points and the
    // box that suit the line found.
    for (QCheckBox* box : page.Check1) box->hide();
    for (QRadioButton* point : page.Option1) point->hide();
    page.Timer1.stop();
    page.Timer1.setInterval(GuiTime::Ms(kProgressBlinkMs));
    page.BannerWhite();
    Captions(kCaptionEstablishing, kCaptionCheckingSerial);
    page.Frame3->show();
    page.Lintorresult[line_page::kCellLevel]->show();
    page.Labellintor[line_page::kRowOfCell[line_page::kCellLevel]]->show();

    state.SerialLinkOpen = false;
    page.Timer1.start();
    WaitRequest open{DVLC_OPEN_COMM_PORT, false, kOpenCommportTimeoutMs, true};
    open.clearLastJob = false;
    const std::int32_t port = state.ComPort;
    const WaitEnd opened = window_.WaitForJob(open, [&dll, port] { dll.Dll().RequestOpenCommport(port); });
    if (opened == WaitEnd::Aborted || opened == WaitEnd::Cancelled) return;
    // A refused port ends the wait as TimedOut too. LastJob tells it from a tester that stayed
    // silent, and so picks the message.
    if (opened == WaitEnd::TimedOut) {
        PortNotOpened(state.LastJob == kLastJobPortRefused);
        Enable({kToolReview, kToolPrint});
        return;
    }

    state.SerialLinkOpen = true;
    switch (DetectAndCheck()) {
        case Outcome::Connected:
            EndConnected();
            return;
        case Outcome::NoLine:
            NoLineFound();
            Enable({kToolReview, kToolPrint});
            return;
        case Outcome::ForwardingUnanswered:
            ForwardingUnanswered();
            Enable({kToolReview, kToolPrint});
            return;
        case Outcome::Ended:
            return;
    }
}

// An abort or a cancel while the line is detected or synchronised gives Ended, and a timeout there
// gives NoLine. A timeout of the forwarding query alone does not fail the connection: if the break
// that follows is answered, the outcome is still Connected.
ConnectionSequence::Outcome ConnectionSequence::DetectAndCheck() {
    LintorState& state = window_.State();
    FormStartUp& page = *window_.FormStartUp;
    Test_Dll& dll = window_.Dll();
    state.LineDetected = false;
    state.CancelConnect = false;
    Captions(kCaptionCheckingNetwork, QString());
    page.Timer1.start();
    WaitRequest detect{0, true, kDetectLineTimeoutMs, true};
    const WaitEnd detected = window_.WaitForJob(detect, [&dll] { dll.Dll().DetectLine(); });
    if (detected == WaitEnd::Aborted || detected == WaitEnd::Cancelled) return Outcome::Ended;
    if (detected == WaitEnd::TimedOut) return Outcome::NoLine;

    // Only a U interface is synchronised; otherwise control goes straight to showinfo. The level
    // cell that ConnectHandheld showed is hidden again here.
    if (state.UInterface) {
        Enable({kToolNew});
        page.Label2->setText(kCaptionSynchronising);
        page.Lintorresult[line_page::kCellLevel]->hide();
        page.Labellintor[line_page::kRowOfCell[line_page::kCellLevel]]->hide();
        WaitRequest setup{DVLC_SETUP_LINE, false, kSetupLineTimeoutMs, true};
        const WaitEnd synchronised = window_.WaitForJob(setup, [&dll] { dll.Dll().SetupLine(kUInterfaceLineType); });
        if (synchronised == WaitEnd::Aborted || synchronised == WaitEnd::Cancelled) return Outcome::Ended;
        if (synchronised == WaitEnd::TimedOut) return Outcome::NoLine;
    }

    showinfo();
    // showinfo returns nothing, so an abort during its layer checks is seen only through AbortAll.
    if (state.AbortAll) return Outcome::Ended;

    Captions(kCaptionCheckingForwarding, QString());
    page.Timer1.start();
    // Reset before the query, so that EndConnected cannot act on the forwarding state of an
    // earlier connection.
    state.CallForwardActive = false;
    WaitRequest cfi{DVLC_CFI, false, kCfiTimeoutMs, true};
    const WaitEnd asked = window_.WaitForJob(cfi, [&dll] { dll.Dll().CFI(""); });
    if (asked == WaitEnd::Aborted) return Outcome::Ended;
    if (asked == WaitEnd::TimedOut) {
        // The query is still the link's running job: nothing else can run
        // until it is broken, and a tester that ignores the break is gone.
        WaitRequest breakWait{DVLC_BREAK, false, kCfiBreakTimeoutMs, true};
        const WaitEnd broken = window_.WaitForJob(breakWait, [&dll] { dll.Dll().Break(); });
        if (broken == WaitEnd::Aborted) return Outcome::Ended;
        if (broken != WaitEnd::Answered) return Outcome::ForwardingUnanswered;
    }
    window_.delay(kCfiPauseMs);
    // AbortAll may have been set during the pause, after the last wait had already ended normally.
    if (state.AbortAll) return Outcome::Ended;
    return Outcome::Connected;
}

// Without a message hook the answer is kAnswerNone, which matches no button, so callers tidy up
// and start nothing again.
int ConnectionSequence::Ask(int entry, int buttonSet) {
    const auto& message = window_.Run().hooks.message;
    return message ? message(entry, buttonSet) : kAnswerNone;
}

// The refusal message can be answered with "Retry" as kAnswerYes or with the hardware choice; both
// count only when `refused` is true. New is enabled and the progress display cleared before the
// answer is acted on, so a run started from here begins on a cleared page.
void ConnectionSequence::PortNotOpened(bool refused) {
    int answer = kAnswerNone;
    const int port = window_.State().ComPort;
    if (showPortMessage) {
        answer = refused ? showPortMessage(kMessagePortRefused, kButtonSetHardwareSelect,
                                           PortRefusalDetail(port, window_.Dll()))
                         : showPortMessage(kMessageNoTesterAnswer, kButtonSetRetryCancel, UnansweredPortDetail(port));
    }
    Enable({kToolNew});
    EndProgress();
    // Both messages' "Retry" starts again through New.
    if (answer == kAnswerRetry || (refused && answer == kAnswerYes)) life_.MnuNew_Click();
    if (refused && answer == kAnswerHardwareSelect) RestartForHardwareChoice();
}

void ConnectionSequence::RestartForHardwareChoice() {
    {
        // The inner scope ends the settings object, which writes its changes, before the new
        // program starts and reads the file. An empty value counts as no stored choice, so the
        // hardware generation is asked for again.
        auto settings = UserSettings();
        settings.setValue(kHardwareTypeKey, QString());
    }
    const QDir folder(programDir_);
    startDetached(folder.filePath(kRestartProgram), {}, folder.absolutePath());
    life_.timer_thread.start();
}

// Serves both a detection that timed out and a U interface that did not synchronise in time.
void ConnectionSequence::NoLineFound() {
    const int answer = Ask(kMessageNoLine, kButtonSetRetryCancel);
    Enable({kToolNew});
    EndProgress();
    if (answer == kAnswerRetry) life_.MnuNew_Click();
}

void ConnectionSequence::ForwardingUnanswered() {
    const int answer = showMessage ? showMessage(kForwardingUnansweredText, kButtonSetRetryCancel, kForwardingUnansweredTitle)
                                   : kAnswerNone;
    Enable({kToolNew});
    EndProgress();
    if (answer == kAnswerRetry) life_.MnuNew_Click();
}

// Active call forwarding does not count as connected: Connected keeps the false that
// ConnectHandheld gave it, and neither RunTest nor the Auto and Trace buttons are enabled here.
void ConnectionSequence::EndConnected() {
    LintorState& state = window_.State();
    RunControl& run = window_.Run();
    if (state.CallForwardActive) {
        EndProgress();
        const int answer = Ask(kMessageForwardingActive, kButtonSetRetryCancel);
        if (answer == kAnswerRetry) life_.MnuNew_Click();
        Enable({kToolNew, kToolReview, kToolPrint});
    } else {
        // Sets the flags directly instead of through Enable, so that ShowRunState at the end runs
        // with RunTest and Connected already in place.
        for (int b : {kToolAuto, kToolNew, kToolReview, kToolPrint, kToolTrace}) run.toolbarEnabled[b] = true;
        run.RunTest.enabled = true;
        state.Connected = true;
    }
    EndProgress();
    state.CancelConnect = false;
    window_.ShowRunState();
}

void ConnectionSequence::showinfo() {
    FormStartUp& page = *window_.FormStartUp;
    const bool u = window_.State().UInterface;
    window_.Pages().line.busType = u ? kBusTypeU : kBusTypeS;
    // Shows the points of the interface found and hides the others: with `u` true, a point stays
    // visible only if IsUInterfacePoint holds for it.
    for (int n = 0; n < report::kConnectionPointCount; ++n)
        page.Option1[n]->setVisible(line_page::IsUInterfacePoint(n) == u);
    // Selecting a point acts like clicking it: the picture and box follow.
    page.Option1[u ? line_page::kUPointRight : 1]->click();
    if (!u) {
        page.Check1[0]->show();
        // A click toggles the box, so one still checked from an earlier connection would be
        // cleared by it.
        if (!page.Check1[0]->isChecked()) page.Check1[0]->click();
    }
    window_.ShowRunState();
    layers1();
    // layers1 drops the result of its check, so AbortAll decides whether layer 2 is still asked
    // for.
    if (window_.State().AbortAll) return;
    layers2();
}

void ConnectionSequence::layers1() { RunLayerCheck(window_, DVLC_LAYER1); }
void ConnectionSequence::layers2() { RunLayerCheck(window_, DVLC_LAYER2); }

}  // namespace lintor
