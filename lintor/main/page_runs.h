#pragma once
// The line, services and bit error runs as the main window runs them: the run
// logic of line_run.h, services_run.h and bert_run.h over one WindowTester
// (the bound device link and the window's waits) and the run control's flags
// and messages.
#include <QString>
#include <array>
#include <functional>
#include <string>

#include "common/defaults.h"
#include "lintor/main/window_tester.h"
#include "lintor/runs/bert_run.h"
#include "lintor/session/reference_tables.h"
#include "lintor/runs/services_rules.h"
#include "lintor/runs/watched_pause.h"

namespace lintor {

class MdiFormLintor;
class FormServices;
class FormBert;

class PageRuns {
public:
    explicit PageRuns(MdiFormLintor& window);

    // Sets the run control's hooks: runServicesTest, runBertTest,
    // setservicedefaults, setserviceenables.
    void Install();
    // Hands a page just built its hooks and what it shows beyond the model.
    void WirePage(FormServices& page);
    void WirePage(FormBert& page);
    void SetReferenceData(const Defaults& defaults, const ReferenceTables& tables);

    void RunLineTest();
    void ClearLineResults();
    void RunServicesTest();
    void RunBertTest();
    void setservicedefaults();
    void setserviceenables();
    void clearbert();
    // Shows `looks` on the seven bit error results.
    void SetBertLooks(const G821Looks& looks);
    // A run that ended before its last step: its untested cells crossed,
    // the page not passed (the reason: a lost link, else the user).
    void CutShort(int page);
    // Before the results of a running test are saved (New or Exit asked).
    void CutShortBeforeSave();

    // Plays the pass sound of a line test that passed.
    std::function<void()> playPassSound;
    // What the services page shows beyond the model.
    ServiceEnables enables;
    bool ServicesTestActive = false;
    int CurrentTest = 0;
    // What the bit error page shows beyond the model.
    G821Looks bertLooks;
    bool BertTestActive = false;
    WatchedPause PauseMs;

private:
    template <class Page>
    void WireHelp(Page& page);
    void SetConfiguration(const std::string& bus, std::int32_t noTermination, const std::string& b1,
                          const std::string& b2, const std::string& speech);
    bool AnyTerminator() const;
    std::string ErrorTextOf(long long code) const;

    MdiFormLintor& window_;
    std::array<std::string, kServiceCount> serviceDefaults_;
    ReferenceTables tables_;
    // What every run asks of the tester goes here.
    WindowTester tester_;
};

// The loop-back robot's number from the user's settings.
std::string LoopBackRobotNumber();

}  // namespace lintor
