#pragma once
// The tester as the device link sees it: the link emulator plus the
// tester's side of the device-link protocol. It identifies itself when the
// link comes up, enters remote mode on the PC's remote-on command with the
// protocol version of its script, and answers configuration commands, test
// blocks and stored-test commands as the script says; tests also make it
// speak unasked (incoming calls, call numbers, the end of remote mode).
//
// Every reply carries the sequence number of the command it answers. A
// type-8 test (data call or bit error test) stays running until its final
// report; a break of it (test type 1) brings that report at once.
//
// A tester that keeps the link but never replies: a command hook that
// returns true for every command.
#include <functional>
#include <optional>

#include "testing/emulator/link_emulator.h"
#include "testing/emulator/tester_replies.h"
#include "testing/emulator/tester_script.h"

namespace emulator {

struct TesterOptions {
    LinkOptions link{};
    TesterScript script{};
    // One line for each command received, with what was answered to it at
    // once; called on the emulator's thread (the program prints it).
    std::function<void(const std::string& line)> activity;
};

class TesterEmulator {
public:
    // Return true when the hook answered the command itself (no default reply).
    using CommandHook = std::function<bool(const Command&)>;

    explicit TesterEmulator(TesterOptions options = {});
    ~TesterEmulator();
    TesterEmulator(const TesterEmulator&) = delete;
    TesterEmulator& operator=(const TesterEmulator&) = delete;

    LinkEmulator& Link() { return link_; }
    const std::string& SlavePath() const { return link_.SlavePath(); }
    void Start() { link_.Start(); }
    void Stop() { link_.Stop(); }

    // --- the script ---
    void UpdateScript(const std::function<void(TesterScript&)>& change);
    TesterScript Script() const;
    void SetCommandHook(CommandHook hook);

    // --- the tester speaking unasked ---
    void EndRemoteMode();                         // class 7
    void SendIncomingCall(const IncomingCall& call);
    void SendReply(std::uint8_t replyClass, const Bytes& body);
    // The final report of a running type-8 test now, as at its set time.
    void FinishRunningTest();

    // --- what the PC asked ---
    bool RemoteMode() const;
    std::optional<std::uint8_t> RemoteOption() const;  // the option byte of the last remote-on (none: older form)
    std::vector<Command> Commands() const;
    // The first command not taken by an earlier wait that matches.
    std::optional<Command> WaitForCommand(const std::function<bool(const Command&)>& match, Millis timeout);
    std::optional<Command> WaitForCommand(std::uint8_t commandClass, Millis timeout);
    bool WaitForRemoteMode(bool on, Millis timeout);
    // Forgets the commands and signals kept so far (long runs).
    void ClearHistory();

private:
    struct Running {
        std::uint32_t id = 0;  // tells a paced report whether its test still runs
        std::uint8_t seq = 0;
        Bytes block;
        BitErrorReport last;  // figures of the last report sent
    };

    void OnSignal(const PcSignal& signal);
    void OnRemoteOn(const Command& c);
    void OnConfiguration(const Command& c);
    void OnTestBlock(const Command& c);
    void OnStoredTest(const Command& c);
    void OnBreak(const Command& c);
    void RunBitError(std::uint8_t seq, const Bytes& block);
    void SendFinal(const Running& r, const BitErrorReport& figures);
    void Reply(const Bytes& body) { Respond(cls::kTestReply, body); }
    // A reply to a command, after the script's delay.
    void Respond(std::uint8_t replyClass, const Bytes& body);
    void SendInterim(std::uint32_t id, const BitErrorReport& report);
    // The interim report of the time run at `atMs` of a test set to `setMs`
    // (0: continuous), and the next one after it.
    void ReportElapsedLater(std::uint32_t id, std::uint64_t atMs, std::uint64_t setMs);
    void FinishRun(std::uint32_t id);
    // Fail: a status reply with the cause; Silent: nothing. False when nothing more is to be sent.
    bool Passes(const Verdict& v, std::uint8_t seq);

    LinkEmulator link_;
    TesterScript script_;
    CommandHook hook_;
    bool remote_ = false;
    std::optional<std::uint8_t> remoteOption_;
    std::optional<Running> running_;
    std::uint8_t lastTestSeq_ = 0;
    std::uint32_t nextRunId_ = 1;
    std::vector<Command> commands_;
    std::vector<bool> taken_;
    int signalHook_ = 0;
    std::function<void(const std::string&)> activity_;
    std::vector<std::string> answers_;  // the replies of the command being handled
};

}  // namespace emulator
