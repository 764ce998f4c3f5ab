#pragma once
// The tester at link level, on the master side of a pseudo-terminal: serial
// framing and X.75 layer 2 in the tester's role (testing/x75peer), the
// tester's own signals, its side of the line rate, and injected faults.
// Written from the wire format alone: it shares no code with the PC's stack.
//
// One thread of its own reads the line and runs the peer and the timers.
// Every public call may come from any thread, also from a hook (hooks run on
// the emulator's thread with the emulator's lock held, which is re-entrant
// for that thread).
//
// The line rate: a pseudo-terminal passes bytes at any setting, so the
// emulator plays a real line: bytes pass only while the PC's side (the
// slave's setting) runs the rate the tester runs; anything else is lost.
// Bytes from the PC that arrive within a moment after it left the tester's
// rate still pass: they were sent before the switch.
// The tester switches its rate on its own baud change (after the PC's DISC)
// and falls back to 19200 Bd when the link stays down for a second, as the
// PC does. While the link is down it sends SABME again every second, and at
// once when the PC's side comes to its rate (the PC opened the port or
// switched), so tests do not wait for the retry.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "testing/emulator/tester_wire.h"
#include "testing/emulator_fixture/emulator_thread.h"
#include "testing/pty/pty.h"
#include "testing/x75peer/serial_framer.h"
#include "testing/x75peer/x75_peer.h"

namespace emulator {

using Link = peer::X75Peer::Link;
using Millis = std::chrono::milliseconds;

struct LinkOptions {
    peer::PeerOptions peer{};
    std::uint32_t baud = kDefaultBaud;  // the tester's rate at start and after a fallback
    bool checkLineRate = true;          // lose the bytes while the two ends run different rates
    bool connect = true;                // open the link with SABME, and again while it is down
    std::uint32_t reconnectMs = 1000;   // pause between attempts while the link is down
    std::uint32_t fallbackMs = 1000;    // link down this long at another rate: back to `baud`
    std::uint32_t baudSettleMs = 100;   // after switching, before the SABME at the new rate
    bool sendClockOnConnect = true;     // 0xF0 with the wall clock once the link is up
    bool sendIdentityOnConnect = true;  // then 0xF2
    Identity identity{};
    platform::Clock* clock = nullptr;   // time of the timers; null = platform::Clock::Default()
};

struct LinkCounters {
    peer::PeerCounters peer;
    std::size_t framingErrors = 0;   // serial frames from the PC that failed their checks
    std::size_t bytesLostToRate = 0; // bytes either way while the rates differed
    std::size_t baudChanges = 0;     // rate switches of the tester's side
    std::size_t fallbacks = 0;
};

class LinkEmulator {
public:
    using SignalHook = std::function<void(const PcSignal&)>;
    using LinkHook = std::function<void(Link)>;
    using Predicate = std::function<bool(const PcSignal&)>;

    explicit LinkEmulator(LinkOptions options = {});
    ~LinkEmulator();
    LinkEmulator(const LinkEmulator&) = delete;
    LinkEmulator& operator=(const LinkEmulator&) = delete;

    // The device the PC opens.
    const std::string& SlavePath() const { return pty_.SlavePath(); }

    void Start();
    void Stop();  // joins the thread; the line stays open

    // --- the tester's signals ---
    void SendTraceSignal(std::uint8_t code, std::span<const std::uint8_t> data, std::uint32_t tick, std::uint8_t sub = 0);
    // Dated with the tester's current tick.
    void SendTraceSignal(std::uint8_t code, std::span<const std::uint8_t> data);
    void SendMeasurementSignal(std::uint8_t code, std::span<const std::uint8_t> data, std::uint8_t sub = 0);
    // Any information field, as it is (for lengths that disagree and the like).
    void SendInfo(Bytes info);
    void SendIdentification();
    void SendIdentification(const Identity& id);
    void SendClock(const ClockTime& t);
    void SendClock();                // the wall clock of the emulator's clock
    void SendPcClockRequest();       // six 0xFF bytes: "use your own clock"
    void SendSourceIdMap(std::span<const std::uint8_t> map, std::uint8_t first = 0);
    // Asks the PC for row `row`; after the PC's DISC the tester switches to that
    // row's rate (unless `follow` is false) and opens the link again.
    void RequestBaudChange(std::uint8_t row, bool follow = true);
    std::uint32_t DeviceTick() const;
    // Runs `action` on the emulator's thread, under its lock, `delayMs` of the
    // emulator's clock from now; actions due together run in the order given.
    void After(std::uint64_t delayMs, std::function<void()> action);

    // --- faults and the tester's layer-2 actions ---
    void LoseFrames(bool fromTester, unsigned count);  // the next `count` frames that way are lost
    void SendNoise(const Bytes& bytes);
    // A serial frame around `x75` whose check byte is off by one.
    void SendBadChecksumFrame(const Bytes& x75);
    void SendRaw(const Bytes& bytes);       // bytes on the line, unframed
    void SetSilent(bool silent);            // neither answers nor sends
    void SetBusy(bool busy);                // RNR, then RR
    void SendRej();
    void SendFrmr();
    void SendDm(bool f);
    void Connect();                         // SABME now
    void Disconnect();                      // DISC from the tester
    void SetReconnect(bool on);             // keep opening the link while it is down
    // Anything else the peer can do, under the emulator's lock.
    void WithPeer(const std::function<void(peer::X75Peer&)>& fn);
    // Closes the master and lets go of the line: the PC's line hangs up, as
    // when a USB adapter is pulled (its device node goes away). The emulator
    // goes idle.
    void CloseLine();
    // The tester stops taking bytes and the line backs up: what the PC writes
    // next finds no room and waits on its side (until the line closes).
    void BackUpLine();

    // --- what happened ---
    Link LinkState() const;
    std::uint32_t Baud() const;         // the tester's side
    std::uint32_t PcBaud() const;       // the PC's side, as the slave is set (0 unknown)
    LinkCounters Counters() const;
    std::vector<PcSignal> Signals() const;
    // Forgets the signals kept so far, so a long run keeps no history.
    void ClearHistory();
    // The first signal not taken by an earlier wait that matches; waits in
    // real time at most `timeout`.
    std::optional<PcSignal> WaitForSignal(const Predicate& match, Millis timeout);
    std::optional<PcSignal> WaitForSignal(std::uint8_t code, Millis timeout);
    bool WaitForLink(Link state, Millis timeout);
    // Waits until `condition` (evaluated under the emulator's lock) holds.
    bool WaitUntil(const std::function<bool()>& condition, Millis timeout);

    // The emulator's lock, for callers that keep state beside it (the
    // device-link layer): re-entrant, the lock hooks run under.
    std::unique_lock<std::recursive_mutex> Lock() const { return std::unique_lock(mutex_); }

    // Hooks run on the emulator's thread; a hook may call the emulator, but
    // must not wait on it.
    int AddSignalHook(SignalHook hook);
    int AddLinkHook(LinkHook hook);

private:
    struct Hook {
        int id;
        SignalHook onSignal;
        LinkHook onLink;
    };

    void Run();
    void ReadLine();
    void FlushOutput();
    void OnSerialFrame(peer::SerialFrameIn&& frame);
    void WriteFrame(const Bytes& x75);
    void WriteLine(const Bytes& bytes);
    bool RatesMatch();
    void WatchPcRate();
    void AfterPeerStep();
    void OnTimers();
    void RunDueActions();
    void SwitchRate(std::uint32_t baud);
    void CloseLineLocked();
    void Changed() { changed_.notify_all(); }
    std::uint64_t Now() const { return clock_.NowMs(); }

    LinkOptions options_;
    platform::Clock& clock_;
    testing_pty::PtyPair pty_;

    mutable std::recursive_mutex mutex_;
    std::condition_variable_any changed_;
    peer::SerialEncoder encoder_;
    peer::SerialDecoder decoder_;
    peer::X75Peer peer_;
    Bytes outPending_;           // framed bytes the line did not take yet
    bool holdOutput_ = false;    // inside WithPeer: written once it returns
    bool lineClosed_ = false;
    bool takingBytes_ = true;
    bool closeRequested_ = false;
    bool reconnect_;
    std::uint32_t baud_;
    Link lastLink_ = Link::Down;
    bool ratesMatched_ = false;
    std::chrono::steady_clock::time_point lastMatchSeen_{};  // real time: how bytes fly is no protocol timer
    std::uint64_t startMs_;
    std::uint64_t downSinceMs_;
    std::optional<std::uint64_t> connectAtMs_;
    std::optional<std::uint8_t> pendingRow_;  // asked for, waiting for the PC's DISC
    bool followPending_ = true;
    std::optional<std::uint64_t> pendingUntilMs_;
    unsigned loseToPc_ = 0, loseFromPc_ = 0;
    LinkCounters counters_;
    std::vector<PcSignal> signals_;
    std::vector<bool> taken_;
    std::vector<Hook> hooks_;
    struct Scheduled {
        std::uint64_t dueMs;
        std::function<void()> action;
    };
    std::vector<Scheduled> scheduled_;  // in order of being due
    std::optional<std::uint64_t> runningDueMs_;
    int nextHookId_ = 1;

    emulator_fixture::EmulatorThread thread_;
};

}  // namespace emulator
