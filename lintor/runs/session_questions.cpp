#include "lintor/runs/session_questions.h"

#include "common/frmmsgbox.h"

namespace lintor {

namespace {
bool AskOverUnsaved(RunControl& run, int entry, int buttonSet, int saveAnswer) {
    if (!run.ResultsUnsaved) return true;
    const int answer = run.hooks.message ? run.hooks.message(entry, buttonSet) : kAnswerNone;
    if (answer == saveAnswer) {
        // What is saved is the live test, not a report under review.
        if (run.ReviewMode && run.hooks.leaveReview) run.hooks.leaveReview();
        // A test still running is saved as what it is: unfinished.
        if (run.TestRunning && run.hooks.markCutShort) run.hooks.markCutShort();
        if (!run.SaveResults()) return false;
        run.ResultsUnsaved = false;
        return true;
    }
    return answer == kAnswerYes;
}
}  // namespace

bool QueryCloseOverUnsaved(RunControl& run) {
    return AskOverUnsaved(run, kMessageCloseUnsaved, kButtonSetSaveExit, kAnswerSaveExit);
}

bool QueryNewOverUnsaved(RunControl& run) {
    return AskOverUnsaved(run, kMessageNewUnsaved, kButtonSetSaveNew, kAnswerSaveNew);
}

}  // namespace lintor
