/*
 * Walks the services in index order, sends the tester a request for the ticked ones and writes the
 * verdicts into the page's cells. Each request waits out the pause that the previous result set,
 * and its reply carries several pass and error pairs, so one request can settle a whole group of
 * rows. StopTest ends the walk between rows, while a request that returns false ends it at once.
 */
#include "lintor/runs/services_run.h"

#include <utility>

namespace lintor {

namespace {

constexpr int kSupplementaryFirstIndex = kBearerServiceCount + kTeleserviceCount;
// Pairs A..D of the identification rows 3..6, and B, C, A of the forwarding
// rows 7..9 (the unconditional forwarding answers in the first pair).
constexpr std::array<int, 4> kIdentificationPairs{0, 1, 2, 3};
constexpr std::array<int, 3> kForwardingPairs{1, 2, 0};

bool InRows(int r, int first, int last) { return r >= first && r <= last; }

}  // namespace

// Takes off one zero at most: "0012" becomes "012", and "0" becomes empty.
std::string WithoutTrunkPrefix(const std::string& number) {
    if (!number.empty() && number.front() == '0') return number.substr(1);
    return number;
}

ServicesRun::ServicesRun(LintorState& state, report::ServicesPage& page, TesterRequests& tester,
                         ServicesRunView view)
    : state_(state), page_(page), tester_(tester), view_(std::move(view)) {}

void ServicesRun::Step(bool active, int k) {
    TestActive = active;
    if (view_.stepActive) view_.stepActive(active, k);
}

bool ServicesRun::Configure(const ServicesRunInput& input, const std::string& b1, const std::string& b2) {
    return tester_.SetConfiguration(input.busType.substr(0, 1), noTermination_, b1, b2, input.speechNumber);
}

// The pause comes before the request, so the time set by one result is spent only if another
// request follows.
bool ServicesRun::CallSupplementary(int code, int bearer, const std::string& number, const std::string& subAddress) {
    tester_.Delay(PauseMs);
    return tester_.Supplementary(code, bearer, number, subAddress);
}

void ServicesRun::Pass(int k) { ServiceRowAt(page_, k).cell = {report::CellState::Pass, {}}; }

void ServicesRun::Fail(int k, long long code) {
    ServiceRowAt(page_, k).cell = {report::CellState::Fail, tester_.ErrorText(code)};
    PagePassed = false;
}

// Only 1 is a pass; any other value fails the row, and one failure keeps PagePassed false for the
// whole run.
void ServicesRun::Judge(int k, std::int32_t pass, std::int32_t code) {
    if (pass == 1)
        Pass(k);
    else
        Fail(k, code);
}

bool ServicesRun::Run(const ServicesRunInput& input) {
    if (state_.AbortAll) return false;
    PagePassed = true;
    CurrentTest = 0;
    ClearService(page_, true);
    noTermination_ = input.anyTerminator ? 0 : 1;
    bool reconfigure = true, identificationSent = false, forwardingSent = false;
    auto changed = [this] {
        if (view_.changed) view_.changed();
    };
    changed();

    for (int k = 0; k < kServiceCount; ++k) {
        CurrentTest = k;
        Step(true, k);
        // True for the first row, and again after the forwarding request, which leaves shortened
        // numbers in the tester.
        if (reconfigure) {
            if (!Configure(input, input.b1Number, input.b2Number)) return false;
            reconfigure = false;
        }
        const bool ticked = ServiceRowAt(page_, k).checked;
        if (ticked && k < kSupplementaryFirstIndex) {
            tester_.Delay(PauseMs);
            if (!tester_.Service(k)) return false;
            state_.LastJob = 0;
            const ServiceReply reply = tester_.PairsReply();
            Judge(k, reply.pass[0], reply.errorCode[0]);
            PauseMs = reply.pass[0] == 1 ? kPauseAfterPassMs : kPauseAfterFailMs;
        } else if (ticked) {
            const int r = k - kSupplementaryFirstIndex;
            const int bearer = input.supplementaryBearer[r];
            bool awaiting = true;
            state_.LastJob = 0;
            if (InRows(r, kIdentificationFirstRow, kIdentificationLastRow)) {
                // The first ticked row of the group sends the request, with its own bearer. With
                // rows 4 and 6 ticked, row 4 sends and both are judged from that reply; row 6
                // later sends nothing.
                awaiting = !identificationSent;
                if (awaiting && !CallSupplementary(kSupplementaryCodes[r], bearer, "", "")) return false;
                identificationSent = true;
            } else if (InRows(r, kForwardingFirstRow, kForwardingLastRow)) {
                awaiting = !forwardingSent;
                if (awaiting) {
                    if (!Configure(input, WithoutTrunkPrefix(input.b1Number), WithoutTrunkPrefix(input.b2Number)))
                        return false;
                    state_.LastJob = 0;
                    if (!CallSupplementary(kSupplementaryCodes[r], bearer, "", "")) return false;
                    // The full numbers go back at the next index, ticked or not. If row 7 (index
                    // 23) sends, index 24 configures again; if a stop comes first, the next Run
                    // does it, since it starts with reconfigure set.
                    reconfigure = true;
                }
                forwardingSent = true;
            } else {
                int code = kSupplementaryCodes[r];
                // The M.S.N. row sends code 10 instead of 1 on a point-to-point line.
                if (r == kMsnRow && input.layer2Protocol == report::kProtocolPointToPoint)
                    code = kMsnCodePointToPoint;
                if (!CallSupplementary(code, bearer, r == kMsnRow ? page_.dialNumber : "",
                                       r == kSubAddressRow ? page_.subAddressSend : ""))
                    return false;
            }
            if (awaiting) {
                state_.LastJob = 0;
                const ServiceReply reply = tester_.PairsReply();
                // For a group the first pair alone sets the pause, whichever rows are ticked. The
                // two number tests replace it below.
                PauseMs = reply.pass[0] == 1 ? kPauseAfterPassMs : kPauseAfterFailMs;
                if (r == kMsnRow) {
                    Judge(k, reply.pass[0], reply.errorCode[0]);
                    // A failed test leaves the digits empty, whereas the sub-address below is
                    // shown whatever the verdict.
                    page_.receivedDigits = reply.pass[0] == 1 ? tester_.ReceivedNumber() : std::string();
                    PauseMs = kPauseAfterNumberTestMs;
                } else if (r == kSubAddressRow) {
                    Judge(k, reply.pass[0], reply.errorCode[0]);
                    page_.subAddressReceived = reply.stringB;
                    PauseMs = kPauseAfterNumberTestMs;
                } else if (InRows(r, kIdentificationFirstRow, kIdentificationLastRow)) {
                    for (int row = kIdentificationFirstRow; row <= kIdentificationLastRow; ++row) {
                        const int pair = kIdentificationPairs[row - kIdentificationFirstRow];
                        if (page_.supplementary[row].checked)
                            Judge(kSupplementaryFirstIndex + row, reply.pass[pair], reply.errorCode[pair]);
                    }
                } else if (InRows(r, kForwardingFirstRow, kForwardingLastRow)) {
                    for (int row = kForwardingFirstRow; row <= kForwardingLastRow; ++row) {
                        // Row 7 reads pair 1, row 8 pair 2 and row 9 pair 0, so the order of the
                        // page is not that of the reply.
                        const int pair = kForwardingPairs[row - kForwardingFirstRow];
                        if (page_.supplementary[row].checked)
                            Judge(kSupplementaryFirstIndex + row, reply.pass[pair], reply.errorCode[pair]);
                    }
                } else {
                    Judge(k, reply.pass[0], reply.errorCode[0]);
                }
            }
        }
        Step(false, k);
        changed();
        // Checked after the row is finished, so a stop never cuts a service short.
        if (state_.StopTest) break;
    }
    Step(false, CurrentTest);
    // Cleared so that the stop doesn't carry over. The result is true for a stopped run as well,
    // so callers can't tell the two apart by it.
    state_.StopTest = false;
    return true;
}

}  // namespace lintor
