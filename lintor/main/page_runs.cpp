/*
 * Joins the run logic to the main window. Install puts the runs and resets on the run control's
 * hooks; a run then gathers its input from the report pages and the run control, works through the
 * shared tester, and writes flags and results back. A services or bit error run that returns
 * unfinished goes through CutShort, which marks what was left untested. Enables and looks are kept
 * here as well as on the pages, because a page may not be built yet; WirePage hands them over once
 * it is.
 */
#include "lintor/main/page_runs.h"

#include <QApplication>
#include <QSettings>
#include <algorithm>

#include "common/gui_time.h"

#include "lintor/runs/cut_short.h"
#include "lintor/windows/form_bert.h"
#include "lintor/windows/form_services.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/runs/services_run.h"
#include "lintor/desktop/user_settings.h"

namespace lintor {

// Reads the settings on each call, so a number changed between two bit error tests is used by the
// second; with nothing stored the default applies.
std::string LoopBackRobotNumber() {
    auto settings = UserSettings();
    const QString key = QString(kParametersSection) + "/" + kLoopBackRobotNumberKey;
    return settings.value(key, kDefaultLoopBackRobotNumber).toString().toStdString();
}

// The tester gets callbacks instead of values, so an error text comes from the tables that
// SetReferenceData stored last, even though the tester was made before them.
PageRuns::PageRuns(MdiFormLintor& window)
    : window_(window),
      tester_(
          window, [this](auto&&... a) { SetConfiguration(a...); },
          [this](long long code) { return ErrorTextOf(code); }) {}

// The title and help hooks that both pages share.
template <class Page>
void PageRuns::WireHelp(Page& page) {
    page.hideTestTitle = [this] {
        window_.Run().statusFrameVisible[kTitleFrame] = false;
        window_.ShowRunState();
    };
    page.showCauseHelp = [this](int n) {
        // The window's hook is looked up at the click, so it may be set or replaced after the page
        // was wired.
        if (window_.openCauseHelp) window_.openCauseHelp(n);
    };
    page.showHelpRef = [this](int reference) {
        if (window_.openHelpRef) window_.openHelpRef(reference);
    };
}

void PageRuns::Install() {
    RunHooks& h = window_.Run().hooks;
    h.runLineTest = [this] {
        RunLineTest();
        // RunLineTest returns no result, so AbortAll tells here that it was cut short. The other
        // two runs call CutShort themselves.
        if (window_.State().AbortAll) CutShort(kLinePage);
    };
    h.markCutShort = [this] { CutShortBeforeSave(); };
    h.runServicesTest = [this] { RunServicesTest(); };
    h.runBertTest = [this] { RunBertTest(); };
    h.setservicedefaults = [this] { setservicedefaults(); };
    h.setserviceenables = [this] { setserviceenables(); };
    h.clearbert = [this] { clearbert(); };
    // The arrow builds the bit error page if it does not exist yet, unlike the Built() checks used
    // elsewhere here.
    h.updatelist = [this] { window_.FormBert->updatelist(); };
}

void PageRuns::WirePage(FormServices& page) {
    page.setserviceenables = [this] { setserviceenables(); };
    page.enables = enables;
    WireHelp(page);
}

void PageRuns::WirePage(FormBert& page) {
    page.looks = bertLooks;
    WireHelp(page);
}

void PageRuns::SetReferenceData(const Defaults& defaults, const ReferenceTables& tables) {
    serviceDefaults_ = defaults.ServiceDefaults;
    tables_ = tables;
}

void PageRuns::SetConfiguration(const std::string& bus, std::int32_t noTermination, const std::string& b1,
                                const std::string& b2, const std::string& speech) {
    // The number the tester was given is the one the report carries.
    window_.Pages().services.speechNumber = speech;
    window_.Dll().Dll().SetConfiguration(bus, noTermination, b1, b2, speech);
}

bool PageRuns::AnyTerminator() const {
    const auto& t = window_.Pages().line.termination;
    return std::any_of(t.begin(), t.end(), [](int v) { return v != 0; });
}

std::string PageRuns::ErrorTextOf(long long code) const { return ErrorText(code, tables_.CauseTexts); }

void PageRuns::setservicedefaults() {
    SetServiceDefaults(serviceDefaults_, window_.Pages().services);
    // The enables are worked out from the services page, so they must follow the new defaults.
    setserviceenables();
}

void PageRuns::setserviceenables() {
    // Unticking runs no click handler here, so the title frame keeps its state.
    enables = ApplyServiceEnables(window_.Pages().line.layer2Protocol, serviceDefaults_, window_.Pages().services);
    // Built() keeps a mere refresh from building the page early; a page built later gets the
    // stored enables from WirePage.
    if (lintor::FormServices* page = window_.FormServices.Built()) page->enables = enables;
    window_.ShowRunState();
}

void PageRuns::clearbert() {
    // Emptying the cells also matters to CutShortBeforeSave, which takes any filled cell as a sign
    // that a report came.
    window_.Pages().bert.g821.fill({});
    SetBertLooks({});
}

void PageRuns::SetBertLooks(const G821Looks& looks) {
    bertLooks = looks;
    if (lintor::FormBert* page = window_.FormBert.Built()) page->looks = bertLooks;
    window_.ShowRunState();
}

void PageRuns::CutShort(int page) {
    // Connected still set means the user ended the run; cleared, it means the link went down.
    const char* reason = window_.State().Connected ? kCutShortByUser : kCutShortByLostLink;
    const std::string cause = std::string(reason) + report::kHelpSuffix;
    MarkUnfinished(window_.Pages(), page, cause);
    window_.Run().PagePassed[page] = false;
    if (page == kBertPage) {
        bertLooks.fill({report::CellState::Fail, cause});
        if (lintor::FormBert* bert = window_.FormBert.Built()) bert->looks = bertLooks;
    }
    window_.ShowRunState();
}

void PageRuns::CutShortBeforeSave() {
    const RunControl& run = window_.Run();
    if (!run.TestRunning) return;
    const auto& g821 = window_.Pages().bert.g821;
    // A bit error test whose last report came is whole: its verdict is being shown.
    const bool bertEnded = !run.BertInProgress && std::any_of(g821.begin(), g821.end(), [](const std::string& cell) {
        return !cell.empty();
    });
    // With BertInProgress false and one cell filled, the results stay as they are. With all cells
    // empty no report has come, so the page is still marked as cut short.
    if (run.CurrentPage == kBertPage && bertEnded) return;
    CutShort(run.CurrentPage);
}

void PageRuns::RunServicesTest() {
    LintorState& state = window_.State();
    RunControl& run = window_.Run();
    if (state.AbortAll) return;
    run.servicesInputsEnabled = false;

    ServicesRunView view;
    view.stepActive = [this](bool active, int k) {
        ServicesTestActive = active;
        CurrentTest = k;
        // This conversion to a pointer builds the page if needed, so the blinking step has a page
        // to show on.
        if (lintor::FormServices* page = window_.FormServices) {
            page->TestActive = active;
            page->CurrentTest = k;
            if (active) {
                page->Timer1.setInterval(GuiTime::Ms(kServiceBlinkMs));
                page->Timer1.start();
            } else {
                page->EndBlink();
            }
        }
    };
    view.changed = [this] { window_.ShowRunState(); };

    ServicesRunInput input;
    const report::LinePage& line = window_.Pages().line;
    input.busType = line.busType;
    input.layer2Protocol = line.layer2Protocol;
    input.anyTerminator = AnyTerminator();
    input.b1Number = run.B1Number;
    input.b2Number = run.B2Number;
    input.speechNumber = run.SpeechNumber;
    // The size of the input's array sets the count, so the table must hold at least that many
    // entries.
    std::copy_n(tables_.SupplementaryBearer.begin(), input.supplementaryBearer.size(),
                input.supplementaryBearer.begin());

    ServicesRun services(state, window_.Pages().services, tester_, std::move(view));
    // The run works on its own copy of the pause; copying it back afterwards carries its state
    // into the next run.
    services.PauseMs = PauseMs;
    const bool finished = services.Run(input);
    PauseMs = services.PauseMs;
    ServicesTestActive = false;
    // Stored before the check for an unfinished run, because CutShort then overrides it with
    // false.
    run.PagePassed[kServicesPage] = services.PagePassed;
    if (!finished) {
        CutShort(kServicesPage);
        return;  // the page stays disabled until New resets it
    }
    if (window_.isMinimized()) window_.showNormal();
    window_.Pages().pageRunFlags[run.CurrentPage] = true;
    run.NextButton.enabled = true;
    run.servicesInputsEnabled = true;
    setserviceenables();
    run.FinishTestButtons();
}

void PageRuns::RunBertTest() {
    LintorState& state = window_.State();
    RunControl& run = window_.Run();
    if (state.AbortAll) return;
    // The run changes this copy through the pointer in BertRunShared; it is stored back after the
    // run, also when the run was cut short.
    bool pageRunFlag = window_.Pages().pageRunFlags[run.CurrentPage];

    BertRunView view;
    view.message = [&run](int entry) {
        // The run control hears of the end before the message is put up.
        if (run.hooks.runEnded) run.hooks.runEnded();
        if (run.hooks.message) run.hooks.message(entry, kButtonSetOk);
    };
    view.testActive = [this](bool active) {
        BertTestActive = active;
        if (lintor::FormBert* page = window_.FormBert) {
            page->TestActive = active;
            if (active) {
                page->Timer1.setInterval(GuiTime::Ms(kBertBlinkMs));
                page->Timer1.start();
            }
        }
    };
    view.inputsEnabled = [&run](bool enabled) { run.bertInputsEnabled = enabled; };
    // The view has to exist before the run that it shows, so its callback holds a reference to
    // this pointer. Until the pointer is set, a change only refreshes the window.
    BertRun* running = nullptr;
    view.changed = [this, &running] {
        if (window_.FormBert && running) window_.FormBert->looks = running->looks;
        window_.ShowRunState();
    };

    BertRunInput input;
    input.busType = window_.Pages().line.busType;
    input.anyTerminator = AnyTerminator();
    input.b1Number = run.B1Number;
    input.b2Number = run.B2Number;
    input.speechNumber = run.SpeechNumber;
    input.robotNumber = LoopBackRobotNumber();

    // These pointers let the run control see the run's changes while it is still going on, for
    // example BertInProgress in CutShortBeforeSave.
    BertRunShared shared{&run.AutoTest, &run.PagePassed, &pageRunFlag, &run.BertInProgress,
                         &run.NextButton.enabled};
    BertRun bert(state, window_.Pages().bert, shared, tester_, std::move(view));
    running = &bert;
    bert.PauseMs = PauseMs;
    const bool finished = bert.Run(input);
    PauseMs = bert.PauseMs;
    // The run object ends with this method, so its looks are kept here. This comes before
    // CutShort, which replaces them with the failure cause when the run did not finish.
    bertLooks = bert.looks;
    if (window_.FormBert) window_.FormBert->looks = bert.looks;
    BertTestActive = false;
    window_.Pages().pageRunFlags[run.CurrentPage] = pageRunFlag;
    if (!finished) {
        CutShort(kBertPage);
        return;
    }
    run.FinishTestButtons();
}

}  // namespace lintor
