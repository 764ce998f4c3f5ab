/*
 * Runs a page's tester requests against the library bound to the main window. A request gives
 * WaitForJob the job code it expects and a lambda that makes the library call, and returns false
 * when the wait ends as WaitEnd::Aborted. True therefore says nothing about the test result: the
 * caller fetches that through Reply() or PairsReply(), which read the answer fields of the
 * window's Test_Dll. Requests share those fields, so read them before making the next one.
 */
#include "lintor/main/window_tester.h"

#include "devlink/devlink.h"
#include "lintor/main/connection_sequence.h"
#include "lintor/main/mdi_form_lintor.h"

namespace lintor {

WindowTester::WindowTester(MdiFormLintor& window, Configure configure, std::function<std::string(long long)> errorText)
    : window_(window), configure_(std::move(configure)), errorText_(std::move(errorText)) {}

bool WindowTester::SetConfiguration(const std::string& busLetter, std::int32_t noTermination, const std::string& b1,
                                    const std::string& b2, const std::string& speech) {
    // The lambda borrows the arguments by reference, so it has to run before this method returns.
    return window_.WaitForJob({DVLC_SET_CONFIGURATION}, [&] { configure_(busLetter, noTermination, b1, b2, speech); }) !=
           WaitEnd::Aborted;
}

bool WindowTester::LayerCheck(int job) { return RunLayerCheck(window_, job); }

bool WindowTester::DataCall(std::int32_t direction) {
    Test_Dll& dll = window_.Dll();
    return window_.WaitForJob({DVLC_DATA_CALL}, [&dll, direction] { dll.Dll().DataCall(direction); }) !=
           WaitEnd::Aborted;
}

bool WindowTester::Service(std::int32_t kind) {
    Test_Dll& dll = window_.Dll();
    return window_.WaitForJob({DVLC_SERVICE}, [&dll, kind] { dll.Dll().Service(kind, 0, 0); }) != WaitEnd::Aborted;
}

bool WindowTester::Supplementary(std::int32_t code, std::int32_t bearer, const std::string& number,
                                 const std::string& subAddress) {
    Test_Dll& dll = window_.Dll();
    return window_.WaitForJob({DVLC_SUPPL_SERVICE}, [&] { dll.Dll().Supplimentary(code, bearer, number, subAddress); }) !=
           WaitEnd::Aborted;
}

bool WindowTester::BitErrorTest(const BertArguments& a) {
    Test_Dll& dll = window_.Dll();
    WaitRequest firstReport{DVLC_BERT};
    firstReport.endOnStopTest = true;
    return window_.WaitForJob(firstReport, [&] {
        dll.Dll().BERT(a.channel, a.bearer, a.time, a.pattern, a.userPattern, a.number);
    }) != WaitEnd::Aborted;
}

// Makes no library call: the test that BitErrorTest() started goes on reporting by itself. How the
// wait ended is not passed on, so the caller cannot tell a report from a stop here.
void WindowTester::AwaitBitErrorReport() {
    WaitRequest nextReport{DVLC_BERT};
    nextReport.endOnStopTest = true;
    // Off, unlike in BitErrorTest(), so that a report which came in between two waits can still
    // count.
    nextReport.clearLastJob = false;
    window_.WaitForJob(nextReport, {});
}

void WindowTester::Delay(int ms) { window_.delay(ms); }

TesterReply WindowTester::Reply() const { return {window_.Dll().PassA, window_.Dll().ErrorCodeA}; }

ServiceReply WindowTester::PairsReply() const {
    Test_Dll& dll = window_.Dll();
    return {{dll.PassA, dll.PassB, dll.PassC, dll.PassD},
            {dll.ErrorCodeA, dll.ErrorCodeB, dll.ErrorCodeC, dll.ErrorCodeD},
            dll.StringB()};
}

std::string WindowTester::ReceivedNumber() const { return window_.Handler().ReceivedNumber; }

std::string WindowTester::ErrorText(long long code) const { return errorText_(code); }

}  // namespace lintor
