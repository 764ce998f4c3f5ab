/*
 * Plays the tester's end of a serial line on a pseudo-terminal master. Run() loops on one thread:
 * bytes go from ReadLine() through decoder_ to OnSerialFrame() and peer_, and what peer_ sends
 * comes back through WriteFrame() into outPending_ and FlushOutput(). After peer_ has moved,
 * AfterPeerStep() compares its link state with lastLink_ and starts what follows: greeting
 * signals, rate switch, next connect time, link hooks. Calls from other threads work on the same
 * state under the recursive mutex_, and waiters sleep on changed_ until Changed() has them test
 * their condition again.
 */
#include "testing/emulator/link_emulator.h"

// termios2 (the slave's rate, whatever it is) comes from the kernel's header;
// glibc's <termios.h> must stay out of this file.
#include <asm/termbits.h>
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace emulator {

namespace {
constexpr int kSliceMs = 20;                    // longest poll: timers and a manual clock are looked at this often
constexpr std::size_t kReadChunk = 4096;
constexpr std::size_t kMaxPendingOut = 1 << 20;  // a PC that never reads loses what is beyond
constexpr std::uint64_t kMsPerTick = 10;
// Bytes the PC wrote just before it switched its rate were sent at the old
// one: what arrives this soon after the PC was last seen at our rate passes.
constexpr auto kRateSwitchGrace = std::chrono::milliseconds(50);
}  // namespace

// Reads options_ rather than the parameter, which has been moved from by then. The order relies on
// the declarations in the class: options_ before clock_, and clock_ before startMs_ and
// downSinceMs_.
LinkEmulator::LinkEmulator(LinkOptions options)
    : options_(std::move(options)),
      clock_(options_.clock != nullptr ? *options_.clock : platform::Clock::Default()),
      pty_(true),
      decoder_([this](peer::SerialFrameIn&& f) { OnSerialFrame(std::move(f)); }),
      peer_([this](const Bytes& frame) { WriteFrame(frame); }, options_.peer),
      reconnect_(options_.connect),
      baud_(options_.baud),
      startMs_(clock_.NowMs()),
      downSinceMs_(startMs_) {
    // Each side has its own countdown: after LoseFrames(true, 2) the next two frames toward the PC
    // are dropped, and the third passes.
    peer_.SetLossFilter([this](bool fromTester, std::span<const std::uint8_t>) {
        unsigned& left = fromTester ? loseToPc_ : loseFromPc_;
        if (left == 0) return false;
        --left;
        return true;
    });
}

LinkEmulator::~LinkEmulator() { Stop(); }

// Setting the connect time to now makes the first OnTimers() open the link at once instead of
// after reconnectMs.
void LinkEmulator::Start() {
    std::lock_guard lock(mutex_);
    if (thread_.Running()) return;
    if (reconnect_) connectAtMs_ = Now();
    thread_.Start([this] { Run(); });
}

// Takes no lock: Run() needs mutex_ to reach its StopAsked() check, so joining with it held would
// never end.
void LinkEmulator::Stop() { thread_.Stop(); }

// ---------------------------------------------------------------- the thread

void LinkEmulator::Run() {
    bool hangup = false;  // the master reads nothing but a hang-up: wait a slice without it
    for (;;) {
        bool watchLine = false, wantWrite = false, taking = true;
        {
            // Copies what the poll needs, so that poll() itself runs unlocked and other threads
            // can call in meanwhile. A requested close is done here because no poll is using the
            // master descriptor at this point.
            std::lock_guard lock(mutex_);
            if (thread_.StopAsked()) return;
            if (closeRequested_) CloseLineLocked();
            watchLine = !lineClosed_ && !hangup;
            wantWrite = !outPending_.empty();
            taking = takingBytes_;
            if (watchLine) RatesMatch();  // notes when the PC was last at our rate
        }
        // With bytes left unread on purpose, POLLIN would make every poll return at once.
        const short readEvent = taking ? POLLIN : 0;
        pollfd fds[2] = {{thread_.WakeFd(), POLLIN, 0},
                         {pty_.MasterFd(), static_cast<short>(readEvent | (wantWrite ? POLLOUT : 0)), 0}};
        ::poll(fds, watchLine ? 2 : 1, kSliceMs);
        thread_.TakeWakeUps();
        // poll() reports POLLHUP even when it is not asked for, so a master without an open slave
        // would spin the loop. The next round leaves the master out and waits on the wake
        // descriptor alone; that round also clears the flag, so the one after looks at the line
        // again.
        hangup = watchLine && (fds[1].revents & POLLHUP) != 0 && (fds[1].revents & POLLIN) == 0;

        std::lock_guard lock(mutex_);
        if (!lineClosed_) {
            // takingBytes_ is tested again because BackUpLine() may have run during the poll.
            if (watchLine && takingBytes_ && (fds[1].revents & POLLIN) != 0) ReadLine();
            FlushOutput();
        }
        peer_.Tick(Now());
        AfterPeerStep();
        WatchPcRate();
        OnTimers();
        // Needed a second time: a timer or a scheduled action may have moved the link since the
        // call above.
        AfterPeerStep();
        // Waiters are woken every round, so conditions that depend on the clock are tested again
        // even when no byte arrives.
        Changed();
    }
}

// Reads until the master has nothing more. The loop tests lineClosed_ each time because a hook run
// from Feed() may close the line.
void LinkEmulator::ReadLine() {
    std::uint8_t chunk[kReadChunk];
    while (!lineClosed_) {
        const ssize_t n = ::read(pty_.MasterFd(), chunk, sizeof chunk);
        if (n <= 0) return;  // EAGAIN, or EIO while no slave is open
        // The grace is real time, not clock_ time. Bytes read 30 ms after the last seen match
        // still reach the decoder; at 80 ms they are only counted as lost.
        if (!RatesMatch() && std::chrono::steady_clock::now() - lastMatchSeen_ > kRateSwitchGrace) {
            counters_.bytesLostToRate += static_cast<std::size_t>(n);
            continue;
        }
        decoder_.Feed(std::span<const std::uint8_t>(chunk, static_cast<std::size_t>(n)));
    }
}

// Turns each non-empty information field into a PcSignal: F2 01 02 becomes code 0xF2 with data 01
// 02. The fields are moved out and the peer's list is cleared before hooks run, since a hook may
// call back into the peer.
void LinkEmulator::OnSerialFrame(peer::SerialFrameIn&& frame) {
    if (frame.type != peer::wire::kTypeX75) return;
    peer_.OnFrame(frame.payload);
    auto& infos = peer_.Received();
    std::vector<PcSignal> arrived;
    for (auto& info : infos) {
        if (info.empty()) continue;
        PcSignal s;
        s.code = info[0];
        s.data.assign(info.begin() + 1, info.end());
        s.atMs = Now();
        arrived.push_back(std::move(s));
    }
    infos.clear();
    for (auto& s : arrived) {
        // signals_ and taken_ run in parallel: the same index must mean the same signal in both.
        signals_.push_back(s);
        taken_.push_back(false);
        const auto hooks = hooks_;  // a hook may add or remove hooks
        for (const auto& h : hooks) {
            if (h.onSignal) h.onSignal(s);
        }
    }
    AfterPeerStep();
    Changed();
}

// A partial write removes just the bytes that were accepted. The rest stays in order, and Run()
// asks for POLLOUT while outPending_ is not empty.
void LinkEmulator::FlushOutput() {
    while (!outPending_.empty() && !lineClosed_) {
        const ssize_t n = ::write(pty_.MasterFd(), outPending_.data(), outPending_.size());
        if (n <= 0) return;
        outPending_.erase(outPending_.begin(), outPending_.begin() + n);
    }
}

void LinkEmulator::WriteFrame(const Bytes& x75) { WriteLine(encoder_.Encode(x75)); }

// Drops or keeps a write as a whole, so the PC does not see half a frame because of the limit.
// With 1,048,000 bytes waiting, 1,000 more would pass 1,048,576 and are dropped.
void LinkEmulator::WriteLine(const Bytes& bytes) {
    if (lineClosed_) return;
    if (!RatesMatch() || outPending_.size() + bytes.size() > kMaxPendingOut) {
        counters_.bytesLostToRate += bytes.size();
        return;
    }
    outPending_.insert(outPending_.end(), bytes.begin(), bytes.end());
    if (!holdOutput_) FlushOutput();
}

// Not a pure test: a match also renews lastMatchSeen_, which the grace in ReadLine() counts from.
// With the check switched off it returns before touching that time.
bool LinkEmulator::RatesMatch() {
    if (!options_.checkLineRate) return true;
    if (PcBaud() != baud_) return false;
    lastMatchSeen_ = std::chrono::steady_clock::now();
    return true;
}

// Acts on the change from mismatch to match, not on the match itself; otherwise it would connect
// anew in every round while the link is coming up.
void LinkEmulator::WatchPcRate() {
    const bool match = RatesMatch();
    const bool cameToOurRate = match && !ratesMatched_;
    ratesMatched_ = match;
    if (!cameToOurRate || !reconnect_ || peer_.State() == Link::Up || peer_.State() == Link::Disconnecting) return;
    // Keeps OnTimers(), later in the same round, from connecting a second time.
    connectAtMs_.reset();
    peer_.Connect();
}

// Follows the peer's link state: what the tester does when the link comes
// up or goes down.
void LinkEmulator::AfterPeerStep() {
    const Link now = peer_.State();
    if (now == lastLink_) return;
    const Link was = lastLink_;
    // Must be stored before anything below runs: SendClock() and SendIdentification() come back
    // here through SendInfo(), and would otherwise find the same change again and again.
    lastLink_ = now;
    if (now == Link::Up) {
        connectAtMs_.reset();
        if (options_.sendClockOnConnect) SendClock();
        if (options_.sendIdentityOnConnect) SendIdentification();
    } else if (now == Link::Down) {
        downSinceMs_ = Now();
        // A drop straight from Up while a row is pending is taken as the PC's release for the baud
        // change. With the default times, a drop at 5000 then reconnects at 5100, where an
        // ordinary loss waits until 6000. A row outside kBaudRows leaves the rate alone.
        if (was == Link::Up && pendingRow_) {
            const std::uint8_t row = *pendingRow_;
            pendingRow_.reset();
            pendingUntilMs_.reset();
            if (followPending_ && row < kBaudRows.size()) SwitchRate(kBaudRows[row]);
            if (reconnect_) connectAtMs_ = Now() + options_.baudSettleMs;
        } else if (reconnect_) {
            connectAtMs_ = Now() + options_.reconnectMs;
        }
    }
    const auto hooks = hooks_;
    for (const auto& h : hooks) {
        if (h.onLink) h.onLink(now);
    }
    Changed();
}

// Example of a chain: an action due at 1000 but run at 1015 that asks for 50 ms more is followed
// at 1050, not 1065.
void LinkEmulator::After(std::uint64_t delayMs, std::function<void()> action) {
    std::lock_guard lock(mutex_);
    // From inside an action, delays count from when that action was due, so
    // a chain of actions keeps its times however late the loop ran it.
    const std::uint64_t due = runningDueMs_.value_or(Now()) + delayMs;
    // upper_bound places a new entry behind those with the same due time, which keeps actions due
    // together in the order given.
    const auto at = std::upper_bound(scheduled_.begin(), scheduled_.end(), due,
                                     [](std::uint64_t d, const Scheduled& s) { return d < s.dueMs; });
    scheduled_.insert(at, Scheduled{due, std::move(action)});
    if (thread_.Running() && !thread_.OnLoopThread()) thread_.Wake();
}

void LinkEmulator::RunDueActions() {
    while (!scheduled_.empty() && scheduled_.front().dueMs <= Now()) {
        // The action and its due time are taken out and the entry erased before the call, because
        // After() inside the action may insert into scheduled_ and move its elements.
        auto action = std::move(scheduled_.front().action);
        runningDueMs_ = scheduled_.front().dueMs;
        scheduled_.erase(scheduled_.begin());
        action();  // may schedule more
        runningDueMs_.reset();
    }
}

void LinkEmulator::OnTimers() {
    RunDueActions();
    const std::uint64_t now = Now();
    if (pendingUntilMs_ && now >= *pendingUntilMs_) {  // the PC never released the link for it
        pendingRow_.reset();
        pendingUntilMs_.reset();
    }
    const Link state = peer_.State();
    // Connecting counts as down here. With downSinceMs_ at 5000 and fallbackMs at 1000, the tester
    // returns to its starting rate at 6000.
    if (state != Link::Up && baud_ != options_.baud && now - downSinceMs_ >= options_.fallbackMs) {
        SwitchRate(options_.baud);
        ++counters_.fallbacks;
        if (reconnect_) connectAtMs_ = now + options_.baudSettleMs;
    }
    if (!reconnect_ || state == Link::Up || state == Link::Disconnecting) return;
    // Reached, for example, when SetReconnect(true) finds the link down with no attempt planned:
    // the first one is then reconnectMs away.
    if (!connectAtMs_) {
        if (state == Link::Connecting) return;  // the peer's own retries run
        connectAtMs_ = now + options_.reconnectMs;
    }
    // A time set while the peer is Connecting, as the fallback above may do, still fires, so the
    // attempt starts over at the new rate.
    if (now >= *connectAtMs_) {
        connectAtMs_.reset();
        peer_.Connect();
    }
}

void LinkEmulator::SwitchRate(std::uint32_t baud) {
    if (baud == baud_) return;
    baud_ = baud;
    ++counters_.baudChanges;
    outPending_.clear();  // what waited went out at the old rate: garbage to the PC now
    lastMatchSeen_ = {};  // what the PC did at the old rate says nothing about the new one
    // Comes after the reset because RatesMatch() may set lastMatchSeen_ anew. Storing the result
    // keeps WatchPcRate() from taking a PC already at this rate for a new arrival and connecting
    // before the settle time is over.
    ratesMatched_ = RatesMatch();  // the PC may be there already: the settle time covers that
}

// Call with mutex_ held, on the loop's thread or while no loop runs, so that no poll is using the
// descriptor. Closing is final: nothing sets lineClosed_ back.
void LinkEmulator::CloseLineLocked() {
    closeRequested_ = false;
    if (lineClosed_) return;
    lineClosed_ = true;
    outPending_.clear();
    pty_.CloseMaster();
    pty_.ReleaseSlave();  // nothing of the tester holds the line any more
    Changed();
}

// ---------------------------------------------------------------- signals

void LinkEmulator::SendTraceSignal(std::uint8_t code, std::span<const std::uint8_t> data, std::uint32_t tick,
                                   std::uint8_t sub) {
    SendInfo(TraceSignal(code, data, tick, sub));
}

void LinkEmulator::SendTraceSignal(std::uint8_t code, std::span<const std::uint8_t> data) {
    SendTraceSignal(code, data, DeviceTick());
}

void LinkEmulator::SendMeasurementSignal(std::uint8_t code, std::span<const std::uint8_t> data, std::uint8_t sub) {
    SendInfo(MeasurementSignal(code, data, sub));
}

// All the signal senders above and below end here. AfterPeerStep() and hooks can use them too,
// because mutex_ is re-entrant.
void LinkEmulator::SendInfo(Bytes info) {
    std::lock_guard lock(mutex_);
    peer_.Queue(std::move(info));
    AfterPeerStep();
}

void LinkEmulator::SendIdentification() { SendIdentification(options_.identity); }

void LinkEmulator::SendIdentification(const Identity& id) {
    SendTraceSignal(code::kIdentification, IdentificationData(id));
}

void LinkEmulator::SendClock(const ClockTime& t) { SendTraceSignal(code::kDeviceTime, ClockData(t)); }

void LinkEmulator::SendClock() {
    const platform::LocalTime t = clock_.LocalNow();
    SendClock(ClockTime{t.year, t.month, t.day, t.hour, t.minute, t.second, t.millisecond});
}

void LinkEmulator::SendPcClockRequest() { SendTraceSignal(code::kDeviceTime, PcClockRequestData()); }

void LinkEmulator::SendSourceIdMap(std::span<const std::uint8_t> map, std::uint8_t first) {
    // Layout is first id, count, entries: three entries from id 4 give 04 03 and then the three
    // bytes. The count is one byte, so a map may hold at most 255 entries.
    Bytes data{first, static_cast<std::uint8_t>(map.size())};
    data.insert(data.end(), map.begin(), map.end());
    SendTraceSignal(code::kSourceIdMap, data);
}

void LinkEmulator::RequestBaudChange(std::uint8_t row, bool follow) {
    // The pending row is noted and the signal queued under one lock, so the loop cannot handle the
    // PC's release before the row is known. A second request replaces the first.
    std::lock_guard lock(mutex_);
    pendingRow_ = row;
    followPending_ = follow;
    pendingUntilMs_ = Now() + options_.fallbackMs;
    const Bytes data{0, row};
    SendTraceSignal(code::kBaudChange, data);
}

std::uint32_t LinkEmulator::DeviceTick() const {
    std::lock_guard lock(mutex_);
    // Counts from construction, not from Start(), and rounds down: 1234 ms is tick 123.
    return static_cast<std::uint32_t>((Now() - startMs_) / kMsPerTick);
}

// ---------------------------------------------------------------- faults

void LinkEmulator::LoseFrames(bool fromTester, unsigned count) {
    // Replaces what was left of an earlier count; 0 ends the loss.
    std::lock_guard lock(mutex_);
    (fromTester ? loseToPc_ : loseFromPc_) = count;
}

void LinkEmulator::SendNoise(const Bytes& bytes) { SendRaw(bytes); }

void LinkEmulator::SendBadChecksumFrame(const Bytes& x75) {
    std::lock_guard lock(mutex_);
    Bytes frame = encoder_.Encode(x75);
    // Alters the last byte but one and leaves the final byte as it is. The sum wraps within a
    // byte, so 0xFF becomes 0x00 and still differs.
    frame[frame.size() - 2] = static_cast<std::uint8_t>(frame[frame.size() - 2] + 1);
    WriteLine(frame);
}

void LinkEmulator::SendRaw(const Bytes& bytes) {
    std::lock_guard lock(mutex_);
    WriteLine(bytes);
}

void LinkEmulator::SetSilent(bool silent) {
    WithPeer([&](peer::X75Peer& p) { p.SetSilent(silent); });
}
void LinkEmulator::SetBusy(bool busy) {
    WithPeer([&](peer::X75Peer& p) { p.SetBusy(busy); });
}
void LinkEmulator::SendRej() {
    WithPeer([](peer::X75Peer& p) { p.SendRej(); });
}
void LinkEmulator::SendFrmr() {
    WithPeer([](peer::X75Peer& p) { p.SendFrmr(); });
}
void LinkEmulator::SendDm(bool f) {
    WithPeer([&](peer::X75Peer& p) { p.SendDm(f); });
}
void LinkEmulator::Connect() {
    WithPeer([](peer::X75Peer& p) { p.Connect(); });
}
void LinkEmulator::Disconnect() {
    WithPeer([](peer::X75Peer& p) { p.Disconnect(); });
}

void LinkEmulator::SetReconnect(bool on) {
    std::lock_guard lock(mutex_);
    reconnect_ = on;
    // Drops the attempt already planned; switching on plans nothing here and leaves that to
    // OnTimers().
    if (!on) connectAtMs_.reset();
}

void LinkEmulator::WithPeer(const std::function<void(peer::X75Peer&)>& fn) {
    std::lock_guard lock(mutex_);
    // What one step sends leaves in one write, so frames queued together
    // reach the PC together, as a tester's burst would.
    holdOutput_ = true;
    fn(peer_);
    holdOutput_ = false;
    FlushOutput();
    AfterPeerStep();
    Changed();
}

void LinkEmulator::CloseLine() {
    std::unique_lock lock(mutex_);
    // Without a loop nobody would answer the request, and on the loop's own thread the wait below
    // would wait for itself.
    if (!thread_.Running() || thread_.OnLoopThread()) {
        CloseLineLocked();
        return;
    }
    closeRequested_ = true;
    thread_.Wake();
    // The wait gives up one level of the lock, so the caller must not hold Lock() already: the
    // loop could then never get in to close the line.
    changed_.wait(lock, [this] { return lineClosed_; });
}

void LinkEmulator::BackUpLine() {
    std::lock_guard lock(mutex_);
    // Set before the fill and under the same lock; otherwise the loop would read the filling away
    // and make room again.
    takingBytes_ = false;
    pty_.FillTowardMaster();
    Changed();
}

// ---------------------------------------------------------------- state

Link LinkEmulator::LinkState() const {
    std::lock_guard lock(mutex_);
    return peer_.State();
}

std::uint32_t LinkEmulator::Baud() const {
    std::lock_guard lock(mutex_);
    return baud_;
}

std::uint32_t LinkEmulator::PcBaud() const {
    std::lock_guard lock(mutex_);
    if (lineClosed_) return 0;
    termios2 t{};
    // On a pseudo-terminal the master reads the slave's settings.
    if (::ioctl(pty_.MasterFd(), TCGETS2, &t) != 0) return 0;
    // termios2 holds the speed as a plain number, so unusual rates compare with baud_ just as
    // standard ones do.
    return t.c_ospeed;
}

LinkCounters LinkEmulator::Counters() const {
    std::lock_guard lock(mutex_);
    // The peer's counts and the framing errors live in their own objects and are filled into the
    // copy alone.
    LinkCounters c = counters_;
    c.peer = peer_.Counters();
    c.framingErrors = decoder_.Errors();
    return c;
}

std::vector<PcSignal> LinkEmulator::Signals() const {
    std::lock_guard lock(mutex_);
    return signals_;
}

void LinkEmulator::ClearHistory() {
    std::lock_guard lock(mutex_);
    signals_.clear();
    taken_.clear();
}

// Looks through the history oldest first, so a signal that came before the call is found too. Two
// signals with the same code go to two successive waits, in order of arrival. The predicate runs
// under the lock, and a timeout gives nullopt.
std::optional<PcSignal> LinkEmulator::WaitForSignal(const Predicate& match, Millis timeout) {
    std::unique_lock lock(mutex_);
    std::optional<PcSignal> found;
    changed_.wait_for(lock, timeout, [&] {
        for (std::size_t i = 0; i < signals_.size(); ++i) {
            if (!taken_[i] && match(signals_[i])) {
                taken_[i] = true;
                found = signals_[i];
                return true;
            }
        }
        return false;
    });
    return found;
}

std::optional<PcSignal> LinkEmulator::WaitForSignal(std::uint8_t code, Millis timeout) {
    return WaitForSignal([code](const PcSignal& s) { return s.code == code; }, timeout);
}

bool LinkEmulator::WaitForLink(Link state, Millis timeout) {
    return WaitUntil([&] { return peer_.State() == state; }, timeout);
}

bool LinkEmulator::WaitUntil(const std::function<bool()>& condition, Millis timeout) {
    std::unique_lock lock(mutex_);
    // The condition is tested before the first wait and once more at the timeout, and that last
    // result is returned. As in CloseLine(), a caller already holding Lock() would keep the loop
    // from making progress.
    return changed_.wait_for(lock, timeout, condition);
}

int LinkEmulator::AddSignalHook(SignalHook hook) {
    std::lock_guard lock(mutex_);
    // Signal and link hooks share one list and one run of ids; the empty half of an entry is
    // skipped when hooks are called.
    hooks_.push_back(Hook{nextHookId_, std::move(hook), nullptr});
    return nextHookId_++;
}

int LinkEmulator::AddLinkHook(LinkHook hook) {
    std::lock_guard lock(mutex_);
    hooks_.push_back(Hook{nextHookId_, nullptr, std::move(hook)});
    return nextHookId_++;
}

}  // namespace emulator
