/*
 * Plays the tester's side of the device link: it decodes each signal from the PC, records the
 * command and answers it from the script. A command hook is asked first; otherwise the command
 * class picks a handler, which usually checks a verdict with Passes and sends through Reply or
 * Respond. At most one type-8 test is held in running_, and its timers carry a run id so that they
 * do nothing once that test is gone. Public methods take the link's lock before they touch the
 * script or the state shared with the link's callbacks.
 */
#include "testing/emulator/tester_emulator.h"

namespace emulator {

namespace {
constexpr std::uint8_t kStatusBroken = 0;  // status of a test ended by the PC's break
constexpr std::size_t kShownBodyBytes = 4;  // enough to tell the kind of a reply
constexpr std::uint64_t kMinutesPerHour = 60;
constexpr std::uint64_t kMsPerMinute = 60'000;
constexpr std::uint64_t kMsPerSecond = 1000;
constexpr std::uint64_t kSecondsPerMinute = 60;

// A byte of a test block; 0 where the block is too short to hold it.
std::uint8_t BlockByte(const Bytes& block, std::size_t at) { return block.size() > at ? block[at] : 0; }

// How long a type-8 test runs: its block's set time (hours and minutes).
std::uint64_t SetTimeMs(const Bytes& block) {
    // 1 hour and 30 minutes give (1 * 60 + 30) * 60,000 = 5,400,000 ms. A result of 0 means a
    // continuous test, for which RunBitError sets no finishing timer.
    return (BlockByte(block, kSetHours) * kMinutesPerHour + BlockByte(block, kSetMinutes)) * kMsPerMinute;
}

std::string Hex(std::uint8_t b) {
    static constexpr char kDigits[] = "0123456789abcdef";
    // High digit first, always two digits: 0x05 gives "05".
    return {kDigits[b >> 4], kDigits[b & 0xF]};
}

// "reply 88: 01 05 00 ..." - the class and the first body bytes.
std::string AnswerText(std::uint8_t replyClass, const Bytes& body) {
    std::string text = "reply " + Hex(replyClass) + ":";
    for (std::size_t i = 0; i < body.size() && i < kShownBodyBytes; ++i) text += " " + Hex(body[i]);
    if (body.size() > kShownBodyBytes) text += " ...";
    return text;
}

std::string ActivityLine(const Command& c, const std::vector<std::string>& answers) {
    std::string line = "command " + Hex(c.cls) + " seq " + std::to_string(c.Sequence()) + " kind " + Hex(c.Kind()) + " -> ";
    if (answers.empty()) return line + "no answer";
    for (std::size_t i = 0; i < answers.size(); ++i) line += (i ? ", " : "") + answers[i];
    return line;
}
}  // namespace

TesterEmulator::TesterEmulator(TesterOptions options)
    : link_(std::move(options.link)), script_(std::move(options.script)), activity_(std::move(options.activity)) {
    signalHook_ = link_.AddSignalHook([this](const PcSignal& s) { OnSignal(s); });
    link_.AddLinkHook([this](emulator::Link state) {
        // Every state other than Up counts as a lost link.
        if (state == emulator::Link::Up) return;
        remote_ = false;  // a lost link ends remote control
        // Timers already set for this test still fire, but find no running test with their id and
        // send nothing.
        running_.reset();
    });
}

// link_ is declared first and therefore destroyed last, while its callbacks use the members
// declared after it. Stopping it here comes before any of those members goes away.
TesterEmulator::~TesterEmulator() { link_.Stop(); }

void TesterEmulator::UpdateScript(const std::function<void(TesterScript&)>& change) {
    auto lock = link_.Lock();
    // The change runs with the lock held, so a command sees the script either before or after the
    // whole change.
    change(script_);
}

TesterScript TesterEmulator::Script() const {
    auto lock = link_.Lock();
    // The copy is made before the lock is released; later changes to the script don't reach it.
    return script_;
}

void TesterEmulator::SetCommandHook(CommandHook hook) {
    auto lock = link_.Lock();
    hook_ = std::move(hook);
}

// ---------------------------------------------------------------- unasked

void TesterEmulator::EndRemoteMode() {
    auto lock = link_.Lock();
    // The state is cleared before the PC is told, and a running test ends without a final report.
    remote_ = false;
    running_.reset();
    link_.SendTraceSignal(code::kReply, RemoteEndedData());
}

void TesterEmulator::SendIncomingCall(const IncomingCall& call) { SendReply(cls::kTestReply, IncomingCallBody(call)); }

void TesterEmulator::SendReply(std::uint8_t replyClass, const Bytes& body) {
    // Sends at once, without the script's delay and without an entry in answers_. Respond adds
    // both for replies to commands.
    link_.SendTraceSignal(code::kReply, ReplyData(replyClass, body));
}

void TesterEmulator::FinishRunningTest() {
    auto lock = link_.Lock();
    if (!running_) return;
    // A copy, because the reset destroys the original. Resetting before sending also keeps a
    // second call from reporting the same test twice.
    const Running r = *running_;
    running_.reset();
    // A scripted final report is sent as it stands. Otherwise the last interim figures are used
    // and only their time is replaced by the set time: a test set to 15 minutes whose last report
    // said 14:50 ends with 0 h 15 min 0 s.
    BitErrorReport figures = script_.bitError.final.value_or(r.last);
    if (!script_.bitError.final) {
        figures.hours = BlockByte(r.block, kSetHours);
        figures.minutes = BlockByte(r.block, kSetMinutes);
        figures.seconds = 0;
    }
    SendFinal(r, figures);
}

// ---------------------------------------------------------------- commands

void TesterEmulator::OnSignal(const PcSignal& signal) {
    const auto command = ParseCommand(signal);
    if (!command) return;
    // Recorded before the hook is asked, so WaitForCommand also finds commands that the hook
    // answers. taken_ must grow along with commands_, since both are read with the same index.
    commands_.push_back(*command);
    taken_.push_back(false);
    answers_.clear();
    if (!hook_ || !hook_(*command)) {
        switch (command->cls) {
            case cls::kRemoteOn: OnRemoteOn(*command); break;
            case cls::kConfiguration: OnConfiguration(*command); break;
            case cls::kTestBlock: OnTestBlock(*command); break;
            case cls::kStoredTest: OnStoredTest(*command); break;
            default: break;  // not a command this tester knows
        }
    }
    // Runs for hooked and unknown commands too. Delayed replies are already in the line, because
    // Respond notes them before it waits.
    if (activity_) activity_(ActivityLine(*command, answers_));
}

void TesterEmulator::OnRemoteOn(const Command& c) {
    // Noted even when the script leaves the command unanswered. A body shorter than two bytes is
    // the older form and clears the option of an earlier remote-on.
    remoteOption_ = c.body.size() >= 2 ? std::optional<std::uint8_t>(c.body[1]) : std::nullopt;
    if (!script_.answerRemoteOn) return;
    remote_ = true;  // whether the PC accepts the version is the PC's matter
    // This reply has no length field, so it can't go through Respond; it is sent without the
    // script's delay and noted by hand.
    link_.SendTraceSignal(code::kReply, VersionReplyData(script_.protocolVersion));
    answers_.push_back("remote on, protocol version " + std::to_string(script_.protocolVersion));
}

bool TesterEmulator::Passes(const Verdict& v, std::uint8_t seq) {
    // Only Fail sends something here. For Silent the caller gets false with nothing sent, and for
    // Pass it must send the reply itself.
    if (v.answer == Answer::Fail) Reply(StatusBody(seq, v.cause));
    return v.answer == Answer::Pass;
}

void TesterEmulator::OnConfiguration(const Command& c) {
    const std::uint8_t seq = c.ReplySequence();
    switch (c.Kind()) {
        case config::kSetupLine: {
            if (!Passes(script_.line.verdict, seq)) return;
            const std::uint8_t asked = c.At(kLineSetupAt);
            // A request to detect the interface gets the script's code; a request for a definite
            // interface gets that same code back.
            Reply(LineFoundBody(seq, script_.line, asked == config::kDetectInterface ? script_.line.interfaceCode : asked));
            break;
        }
        case config::kBreak:
            if (Passes(script_.breakConfiguration, seq)) Reply(ConfiguredBody(seq));
            break;
        case config::kTermination:
            if (Passes(script_.configuration, seq)) Reply(ConfiguredBody(seq));
            break;
        default: break;
    }
}

void TesterEmulator::OnTestBlock(const Command& c) {
    const std::uint8_t seq = c.ReplySequence();
    const std::uint8_t type = c.Kind();
    // Handled before the reset below, because OnBreak needs the running test to report its
    // figures.
    if (type == test::kBreak) {
        OnBreak(c);
        return;
    }
    // A new test of any other type replaces the running one, which gets no final report.
    running_.reset();
    lastTestSeq_ = seq;
    // Goes out ahead of the result and whatever the verdict, even when the test itself then stays
    // silent.
    if (script_.callNumbersDuringTest) Reply(CallNumbersBody(seq, *script_.callNumbersDuringTest));
    switch (type) {
        case test::kLayer1:
            if (Passes(script_.layer1.verdict, seq)) Reply(Layer1Body(seq, script_.layer1));
            break;
        case test::kLayer2:
            if (Passes(script_.layer2.verdict, seq)) Reply(Layer2Body(seq, script_.layer2));
            break;
        case test::kService: {
            const auto it = script_.service.byKind.find(c.At(kServiceKind));
            // A verdict scripted for this service kind wins over the general one.
            const Verdict v = it != script_.service.byKind.end() ? it->second : script_.service.verdict;
            // Passes isn't used here: a failure is told in the service reply itself, by its flag
            // and cause, not by a status reply.
            if (v.answer != Answer::Silent) Reply(ServiceBody(seq, v.answer == Answer::Fail, v.cause));
            break;
        }
        case test::kSupplementary: {
            const std::uint8_t testerCode = c.At(kSupplementaryCode);
            const Verdict& v = script_.supplementary.verdict;
            if (v.answer == Answer::Silent) break;
            SupplementaryResult result;
            // A scripted result counts only when the verdict is Pass; a failure overrides it.
            if (const auto it = script_.supplementary.byTesterCode.find(testerCode);
                it != script_.supplementary.byTesterCode.end() && v.answer == Answer::Pass) {
                result = it->second;
            } else {
                const bool pass = v.answer == Answer::Pass;
                // Fills as many pairs as the code calls for: code 3 failing with cause 17 gives
                // four pairs of '*' and 17, and on Pass four of '+' and 0.
                result.pairs.assign(SupplementaryResultCount(testerCode), {pass ? '+' : '*', pass ? 0 : v.cause});
            }
            Reply(SupplementaryBody(seq, testerCode, result));
            break;
        }
        case test::kBitError:
            RunBitError(seq, c.body);
            break;
        case test::kCallForwardQuery:
        case test::kCallForwardErase:
        case test::kCallForwardRegister: {
            const CallForwardScript& cf = script_.callForwarding;
            if (cf.verdict.answer == Answer::Silent) break;
            if (cf.verdict.answer == Answer::Fail) {
                // A failure is told by the end reply with status 2 and the cause, and no entries
                // go before it.
                Reply(CallForwardEndBody(seq, 2, cf.verdict.cause));
                break;
            }
            if (type == test::kCallForwardQuery) {
                // Only a query lists entries; erase and register go straight to the end reply,
                // which closes all three.
                for (const auto& e : cf.entries) Reply(CallForwardEntryBody(seq, e));
            }
            Reply(CallForwardEndBody(seq, cf.status, 0));
            break;
        }
        default: break;  // a test this tester does not run: no answer
    }
}

void TesterEmulator::RunBitError(std::uint8_t seq, const Bytes& block) {
    const BitErrorScript& s = script_.bitError;
    if (s.verdict.answer == Answer::Silent) return;
    if (s.verdict.answer == Answer::Fail) {
        // No running test is set up on failure, so a later break gets the general answer of
        // OnBreak.
        Reply(BitErrorBody(seq, BitErrorReport{}, false, s.errorClass, s.verdict.cause));
        return;
    }
    // A fresh id for each run. The sequence number alone would not do, since a later test could
    // carry the same one.
    const std::uint32_t id = nextRunId_++;
    running_ = Running{id, seq, block, BitErrorReport{}};
    // The set time's timers go first: a PC may move a test clock on as soon
    // as it has the first report.
    const bool onClock = s.runToSetTime && s.setTimeOnClock;
    if (onClock) {
        const std::uint64_t setMs = SetTimeMs(block);
        // With a set time of 0 the test runs on until a break, FinishRunningTest, another test or
        // a lost link ends it.
        if (setMs != 0) link_.After(setMs, [this, id] { FinishRun(id); });
        if (s.elapsedEveryMs != 0) ReportElapsedLater(id, s.elapsedEveryMs, setMs);
    }
    std::uint64_t at = 0;
    for (const auto& report : s.interim) {
        if (s.reportIntervalMs == 0) {
            SendInterim(id, report);
        } else {
            // The report is captured by value, since the script may change before the timer fires.
            // The first one is due at 0.
            link_.After(at, [this, id, report] { SendInterim(id, report); });
        }
        at += s.reportIntervalMs;
    }
    // Without runToSetTime the test stays running after its interim reports. On the clock, the
    // timer set above finishes it.
    if (!s.runToSetTime || onClock) return;
    if (s.reportIntervalMs == 0) {
        FinishRun(id);
    } else {
        // One interval after the last interim report: three reports every 200 ms go out at 0, 200
        // and 400, and the final one at 600.
        link_.After(at, [this, id] { FinishRun(id); });
    }
}

void TesterEmulator::SendInterim(std::uint32_t id, const BitErrorReport& report) {
    if (!running_ || running_->id != id) return;  // broken or replaced meanwhile
    // Kept for the final report, which a break or the end of the test builds from it.
    running_->last = report;
    Reply(BitErrorBody(running_->seq, report, true));
}

void TesterEmulator::ReportElapsedLater(std::uint32_t id, std::uint64_t atMs, std::uint64_t setMs) {
    // With a report every 1000 ms and 60,000 ms set, the last one tells 59 seconds; FinishRun
    // covers the rest. A set time of 0 never stops the chain here.
    if (setMs != 0 && atMs >= setMs) return;  // the final report says the whole time
    // Read anew for each link of the chain, so a script change takes effect from the next report
    // on.
    const std::uint32_t every = script_.bitError.elapsedEveryMs;
    link_.After(every, [this, id, atMs, setMs, every] {
        if (!running_ || running_->id != id) return;
        BitErrorReport report = running_->last;
        // The time is the planned one, not measured. 3,725,000 ms are 3725 seconds: 5 seconds, 62
        // % 60 = 2 minutes and 1 hour. The other figures stay those of the last report.
        const std::uint64_t seconds = atMs / kMsPerSecond;
        report.seconds = static_cast<std::uint8_t>(seconds % kSecondsPerMinute);
        report.minutes = static_cast<std::uint8_t>(seconds / kSecondsPerMinute % kMinutesPerHour);
        report.hours = static_cast<std::uint8_t>(seconds / kSecondsPerMinute / kMinutesPerHour);
        ReportElapsedLater(id, atMs + every, setMs);  // before the report, as above
        SendInterim(id, report);
    });
}

void TesterEmulator::FinishRun(std::uint32_t id) {
    // A timer of an earlier run must not finish the test that replaced it.
    if (running_ && running_->id == id) FinishRunningTest();
}

void TesterEmulator::Respond(std::uint8_t replyClass, const Bytes& body) {
    answers_.push_back(AnswerText(replyClass, body));
    if (script_.replyDelayMs == 0) {
        SendReply(replyClass, body);
        return;
    }
    // Captures its own copy of the body. Once set, the reply goes out even if its test has ended
    // meanwhile.
    link_.After(script_.replyDelayMs, [this, replyClass, body] { SendReply(replyClass, body); });
}

void TesterEmulator::OnBreak(const Command& c) {
    const std::uint8_t seq = c.ReplySequence();
    // A break belongs to the running test only if the sequence numbers match; any other break gets
    // the scripted verdict and leaves the test running.
    if (running_ && running_->seq == seq) {
        const Running r = *running_;
        running_.reset();
        // Unlike FinishRunningTest, this keeps the time of the last report, because the test
        // stopped short of its set time.
        SendFinal(r, script_.bitError.final.value_or(r.last));
        return;
    }
    if (Passes(script_.breakTest, seq)) Reply(StatusBody(seq, kStatusBroken));
}

void TesterEmulator::SendFinal(const Running& r, const BitErrorReport& figures) {
    Reply(BitErrorBody(r.seq, figures, false));
}

void TesterEmulator::OnStoredTest(const Command& c) {
    const std::uint8_t seq = c.ReplySequence();
    const std::size_t index = c.At(2);
    switch (c.Kind()) {
        case stored::kList:
            Respond(cls::kStoredReply, StoredListBody(seq, script_.stored));
            break;
        case stored::kUpload: {
            if (index >= script_.stored.size()) break;  // no such test: the tester sends nothing
            // The chunks go out as measurement signals, not replies, so the script's delay doesn't
            // apply. The first chunk has a code of its own. A cleared test has no chunks and sends
            // nothing.
            const auto& chunks = script_.stored[index].protocol;
            for (std::size_t i = 0; i < chunks.size(); ++i)
                link_.SendMeasurementSignal(i == 0 ? code::kMeasureFirst : code::kMeasureNext, chunks[i]);
            break;
        }
        case stored::kClear:
            // The entry itself stays, so the indexes of the other tests don't shift. An index out
            // of range changes nothing, yet the list is still sent.
            if (index < script_.stored.size()) {
                script_.stored[index].status = 0;
                script_.stored[index].protocol.clear();
            }
            Respond(cls::kStoredReply, StoredListBody(seq, script_.stored));
            break;
        default: break;
    }
}

// ---------------------------------------------------------------- state

bool TesterEmulator::RemoteMode() const {
    auto lock = link_.Lock();
    return remote_;
}

std::optional<std::uint8_t> TesterEmulator::RemoteOption() const {
    auto lock = link_.Lock();
    return remoteOption_;
}

std::vector<Command> TesterEmulator::Commands() const {
    auto lock = link_.Lock();
    return commands_;
}

std::optional<Command> TesterEmulator::WaitForCommand(const std::function<bool(const Command&)>& match, Millis timeout) {
    std::optional<Command> found;
    link_.WaitUntil(
        [&] {
            for (std::size_t i = 0; i < commands_.size(); ++i) {
                if (!taken_[i] && match(commands_[i])) {
                    // Marks the command so that the next wait passes over it; two equal commands
                    // therefore satisfy two waits, in the order received.
                    taken_[i] = true;
                    found = commands_[i];
                    return true;
                }
            }
            return false;
        },
        timeout);
    return found;
}

std::optional<Command> TesterEmulator::WaitForCommand(std::uint8_t commandClass, Millis timeout) {
    return WaitForCommand([commandClass](const Command& c) { return c.cls == commandClass; }, timeout);
}

void TesterEmulator::ClearHistory() {
    auto lock = link_.Lock();
    // Both vectors are cleared together to keep their indexes in step.
    commands_.clear();
    taken_.clear();
    link_.ClearHistory();
}

bool TesterEmulator::WaitForRemoteMode(bool on, Millis timeout) {
    return link_.WaitUntil([&] { return remote_ == on; }, timeout);
}

}  // namespace emulator
