#pragma once
// The main window: it receives the device link's RESULT_MESSAGE as a posted
// event, and it owns the one wait by which every request waits for its
// answer while the window stays alive.
#include <QEvent>
#include <QMainWindow>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "common/message_table.h"
#include "lintor/session/lintor_state.h"
#include "lintor/windows/main_strips.h"
#include "lintor/session/message_handler.h"
#include "lintor/main/page_on_demand.h"
#include "lintor/runs/run_control.h"
#include "lintor/session/record_copy.h"
#include "lintor/pages/report_model.h"

namespace lintor {

class FormIncomming;
class FormServices;
class FormBert;
class FormStartUp;
class PageRuns;
class ReviewTests;
class ToolbarCommands;

// Shown when the link to the tester goes down under a connected program.
inline constexpr const char* kLinkLostText =
    "The connection to Lintor was lost.\r\nCheck the cable, then press New to connect again.";
inline constexpr const char* kLinkLostTitle = "Connection Lost";

// How often a lost link looks whether the waits it ended have all returned.
inline constexpr int kLostLinkPollMs = 50;

// Shown when a help page cannot be shown; %1 is the page's file.
inline constexpr const char* kHelpFailedText =
    "The help page could not be shown: no web browser could be started.\r\n\r\n"
    "Open this file in a web browser yourself:\r\n%1";
inline constexpr const char* kHelpFailedTitle = "Help";

// Time limits of the connection sequence's waits.
inline constexpr int kOpenCommportTimeoutMs = 10000;
inline constexpr int kDetectLineTimeoutMs = 20000;
inline constexpr int kSetupLineTimeoutMs = 30000;
inline constexpr int kCfiTimeoutMs = 10000;

// RESULT_MESSAGE as an event of the main window.
class ResultEvent : public QEvent {
public:
    static const QEvent::Type kType;
    ResultEvent(std::uint32_t msg, std::uintptr_t w, std::intptr_t l)
        : QEvent(kType), message(msg), wParam(w), lParam(l) {}
    const std::uint32_t message;
    const std::uintptr_t wParam;
    const std::intptr_t lParam;
};

struct WaitRequest {
    int expectedJob = 0;
    bool untilLineDetected = false;   // the line-detection wait ends on LineDetected
    int timeLimitMs = 0;              // 0: no time limit
    bool connectionSequence = false;  // also ends on CancelConnect
    bool endOnStopTest = false;       // the bit error test's result wait
    bool clearLastJob = true;         // the connection sequence's first two requests keep LastJob
};

enum class WaitEnd { Answered, Aborted, TimedOut, Cancelled, Stopped };

class MdiFormLintor : public QMainWindow {
    Q_OBJECT
public:
    explicit MdiFormLintor(Test_Dll& dll, QWidget* parent = nullptr);
    ~MdiFormLintor() override;

    LintorState& State() { return state_; }
    // What the three pages show; the message handler and the runs fill it.
    report::ReportPages& Pages() { return pages_; }
    MessageHandler& Handler() { return handler_; }
    RunControl& Run() { return run_; }
    // The voltage and level limits and the reference tables read at start.
    void SetReferenceData(const Defaults& limits, const ReferenceTables& tables);
    void SetMessageTable(const MessageTable& table) { messages_ = table; }
    const MessageTable& Messages() const { return messages_; }
    // The folder of the program's files (the results folder lies below it).
    void SetProgramDir(const QString& dir);
    // The per-user settings the pages start from: the number history and
    // the hardware generation.
    void LoadUserSettings(QSettings& settings);
    // Shows the state of the run strip, the status strip and the pages, and
    // the report the pages show in the caption.
    void ShowRunState();
    // The window's own caption, which names a report the pages show.
    void SetMainCaption(const QString& caption);
    Test_Dll& Dll() { return dll_; }
    // Where the device link posts RESULT_MESSAGE: this window.
    const MessageSink* Sink() const { return &sink_; }
    void StartTestThread() { dll_.StartTestThread(&sink_); }
    // The services and bit error runs.
    PageRuns& PageRunner() { return *pageRuns_; }

    // Makes one request and pumps events until its answer, a flag or the
    // time limit ends the wait; the record copy then holds the outcome.
    WaitEnd WaitForJob(const WaitRequest& request, const std::function<void()>& call);
    // Pumps events for `ms` (scaled by GuiTime), or until StopTest or AbortAll;
    // returns at once for ms <= 0.
    void delay(int ms);

    // Runs for each record the message handler fetched, after it was shown.
    std::function<void(std::intptr_t job)> onRecord;

    // The incoming-call windows, used in turn (index 1 to 10 as the handler
    // counts); made with the pages built after the first show.
    std::array<std::unique_ptr<FormIncomming>, kIncomingWindowCount> IncomingForms;

    QTimer TimeoutTimer;

    // The pages (index 1 to 3; 0 is the empty host while a dialog covers them).
    // The services and bit error pages are built after the window is first
    // shown, each in a slice of the event loop of its own, or on first use.
    QStackedWidget* PageHost = nullptr;
    lintor::FormStartUp* FormStartUp = nullptr;
    PageOnDemand<lintor::FormServices> FormServices;
    PageOnDemand<lintor::FormBert> FormBert;
    // Builds at once what start-up leaves for after the first paint.
    void BuildPendingParts();
    // Runs `step` after the first paint in a slice of the event loop of its
    // own, in turn with the parts still to build: work that waits on a timer
    // of its own would fall due with a part and lengthen its slice.
    void RunInOwnSlice(std::function<void()> step);
    RunStripWidgets runStrip;
    StatusStripWidgets statusStrip;
    ToolbarWidgets toolbar;
    ToolbarCommands* toolbarCommands = nullptr;  // what the strip and its menus do
    // The six menus; hidden while the toolbar strip shows.
    QAction* MnuAuto = nullptr;
    QAction* MnuNew = nullptr;
    QAction* MnuReview = nullptr;
    QAction* MnuTool = nullptr;
    QAction* MnuPrint = nullptr;
    QAction* MnuExit = nullptr;
    // Open a numbered help reference and the help of a cause (the browser
    // by default); when a page cannot be shown `helpFailed` names its file.
    std::function<void(int reference)> openHelpRef;
    std::function<void(int cause)> openCauseHelp;
    std::function<void(const QString& file)> helpFailed;

    // The automatic test button: numbers first, then the menu's command.
    void ClickAutoTestButton();
    // The Print command (menu and toolbar): pictures of the pages or the report's text.
    void MnuPrint_click();

    // New and shutdown end every wait themselves: a lost link's AbortAll is then theirs.
    void ForgetLostLink() { lostLinkTimer_.stop(); }

    // Review mode and the review dialog (review_tests.h).
    ReviewTests& Review() { return *review_; }
    void MnuReview_Click();
    bool loadandshow(const QString& fname);
    int ShowView(bool stay);
    // The automatic test dialog, placed over the pages.
    void ShowFormAuto();

signals:
    // A toolbar button took a caption that blinks ("Trace Off", "Resume Test").
    void blinkingCaptionShown();

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OnResultMessage(std::intptr_t lParam);
    void TimeoutTimerTick();
    void ShowIncoming(int incomingIndex, const IncomingCall& call);
    void LinkLost();
    void ListenAgainAfterLostLink();
    void BuildClientArea();
    void PreparePagesOnDemand();
    // Puts a page just built where its stand-in was in the page host.
    void PlacePage(int index, QWidget* page);
    void BuildNextPendingPart();
    void BuildIncomingForms();
    void BuildMenus();
    void WireRunControl();
    static void PostResult(void* context, std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);

    Test_Dll& dll_;
    std::unique_ptr<PageRuns> pageRuns_;
    ReviewTests* review_ = nullptr;  // a child object of the window
    LintorState state_;
    report::ReportPages pages_;
    MessageHandler handler_;
    RunControl run_;
    MessageTable messages_;
    ReferenceTables tables_;
    QString programDir_;
    QString mainCaption_;
    MessageSink sink_;
    QTimer lostLinkTimer_;
    bool pagesScheduled_ = false;
    bool partChainRunning_ = false;  // a BuildNextPendingPart is due
    std::deque<std::function<void()>> ownSliceSteps_;
};

}  // namespace lintor
