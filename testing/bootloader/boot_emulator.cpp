/*
 * Plays a boot loader on the master side of a pseudo-terminal and records what the PC sends. One
 * thread loops in Run: it announces itself, then reads the line, and Take cuts the bytes into an
 * identification reply, command frames or data blocks according to phase_. OnFrame and OnBlock act
 * on these and answer through Answer, Reply and WriteLine, where faults, holding, splitting and
 * the rate check come in. The thread keeps the mutex for a whole pass, so calls that need the
 * shared state get their turn between passes.
 */
#include "testing/bootloader/boot_emulator.h"

// termios2 (the slave's rate, whatever it is) comes from the kernel's header;
// glibc's <termios.h> must stay out of this file.
#include <asm/termbits.h>
#include <errno.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>

namespace bootemu {

namespace {

constexpr std::uint8_t kFrameStart = 0x33;
constexpr std::size_t kFrameSize = 7;
constexpr std::uint8_t kAck = 0x00;
constexpr std::uint8_t kCmdStart = 0x03;
constexpr std::uint8_t kCmdBaud = 0x05;
constexpr std::uint8_t kCmdVersion = 0x20;
constexpr std::uint8_t kCmdVersionTwo = 0x21;
constexpr std::uint8_t kCmdCommandLine = 0x82;
constexpr std::uint8_t kCmdStartUp = 0x8D;
constexpr std::size_t kHeadBlockSize = 2048;  // start-up and command-line blocks, before the check byte
// Longest wait of the serving thread between two passes, and of WaitUntil between two looks at its
// condition.
constexpr int kSliceMs = 2;
// Longer than the PC takes from setting its port up to emptying its input.
constexpr auto kSetUpGrace = std::chrono::milliseconds(250);
constexpr std::size_t kReadChunk = 4096;
constexpr auto kSplitGap = std::chrono::milliseconds(2);
constexpr std::uint64_t kBitsPerByte = 10;   // start, 8 data, stop
constexpr std::uint64_t kMicrosPerSecond = 1'000'000;

struct RateCode {
    std::uint8_t code;
    std::uint32_t baud;
};
constexpr RateCode kRateCodes[] = {{0xFA, 9600},   {0xFD, 19200},  {0xFE, 38400},
                                   {0xFF, 57600},  {0xFB, 115200}, {0xFC, 230400}};

std::uint32_t RateOfCode(std::uint8_t code) {
    for (const RateCode& r : kRateCodes)
        if (r.code == code) return r.baud;
    return 0;
}

bool SumsToZero(const Bytes& b) {
    std::uint8_t sum = 0;
    for (std::uint8_t x : b) sum = static_cast<std::uint8_t>(sum + x);
    return sum == 0;
}

}  // namespace

BootLoaderEmulator::BootLoaderEmulator(BootScript script) : script_(std::move(script)), pty_(true) {}

// The mutex, queues and counters are declared after thread_ and so are destroyed before it;
// stopping here keeps Run from using them while they go.
BootLoaderEmulator::~BootLoaderEmulator() { Stop(); }

void BootLoaderEmulator::Start() { thread_.Start([this] { Run(); }); }

void BootLoaderEmulator::Stop() { thread_.Stop(); }

void BootLoaderEmulator::PullAdapter() {
    // The thread polls and reads the master, so it has to end before that descriptor is closed.
    Stop();
    pty_.CloseMaster();
}

void BootLoaderEmulator::Run() {
    for (;;) {
        // The outcome of the poll is not looked at: each pass both announces and reads, so
        // identification bytes keep going out while the PC says nothing.
        pollfd fds[2] = {{pty_.MasterFd(), POLLIN, 0}, {thread_.WakeFd(), POLLIN, 0}};
        ::poll(fds, 2, kSliceMs);
        thread_.TakeWakeUps();
        std::lock_guard lock(mutex_);
        if (thread_.StopAsked()) return;
        Announce();
        ReadLine();
    }
}

void BootLoaderEmulator::Announce() {
    if (silent_ || identified_) return;
    if (script_.idBytes != 0 && counters_.idBytesSent >= script_.idBytes) return;
    const auto now = std::chrono::steady_clock::now();
    // A counted few are sent only once the PC has listened at our rate for
    // a while: the PC empties its input just after it sets the port up, and
    // a byte that arrives before that is lost.
    if (script_.idBytes != 0) {
        if (!RatesMatch()) {
            listeningSince_.reset();
            return;
        }
        if (!listeningSince_) listeningSince_ = now;
        if (now - *listeningSince_ < kSetUpGrace) return;
    }
    if (now < nextId_) return;
    WriteLine({script_.idByte});
    ++counters_.idBytesSent;
    nextId_ = now + std::chrono::milliseconds(script_.idIntervalMs);
}

void BootLoaderEmulator::ReadLine() {
    std::uint8_t chunk[kReadChunk];
    // Reads until nothing is left, with the mutex held, so the master must not block on an empty
    // line. Bytes that came at the wrong rate are taken off the line and counted, but never reach
    // Take.
    for (;;) {
        const ssize_t n = ::read(pty_.MasterFd(), chunk, sizeof chunk);
        if (n <= 0) return;  // nothing more now (EIO: no slave open)
        ++lineMoves_;
        if (!RatesMatch()) {
            counters_.bytesLostToRate += static_cast<std::size_t>(n);
            continue;
        }
        Pace(static_cast<std::size_t>(n));
        Take(Bytes(chunk, chunk + n));
    }
}

void BootLoaderEmulator::Take(const Bytes& bytes) {
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    for (;;) {
        if (pending_.empty()) return;
        switch (phase_) {
            case Phase::Identify: {
                const std::uint8_t b = pending_.front();
                pending_.erase(pending_.begin());
                idTail_.push_back(b);
                // Keeps a sliding window of two bytes, so noise before the reply does no harm: for
                // a reply A B, the bytes X A B still match on the third. What follows the reply
                // stays in pending_ and is read as commands.
                if (idTail_.size() > 2) idTail_.erase(idTail_.begin());
                if (idTail_.size() == 2 && idTail_[0] == script_.reply[0] && idTail_[1] == script_.reply[1]) {
                    identified_ = true;
                    phase_ = Phase::Commands;
                    Changed();
                }
                break;
            }
            case Phase::Commands: {
                if (pending_.front() != kFrameStart) {  // a byte between frames: passed over
                    pending_.erase(pending_.begin());
                    Changed();
                    break;
                }
                // An incomplete frame stays in pending_ until a later read brings the rest.
                if (pending_.size() < kFrameSize) return;
                // The body is bytes 1 to 6, check byte included, so a good one sums to zero modulo
                // 256. In 33 05 FF 00 00 00 FC, 05 + FF leaves 04, and FC brings that to 00.
                const Bytes body(pending_.begin() + 1, pending_.begin() + kFrameSize);
                if (!SumsToZero(body)) {
                    ++counters_.badFrames;
                    // Only the start byte is dropped, because the real frame may begin inside the
                    // six bytes after it.
                    pending_.erase(pending_.begin());  // look for the next frame start
                    break;
                }
                const Frame f{pending_[1], static_cast<std::uint16_t>(pending_[2] | pending_[3] << 8),
                              static_cast<std::uint16_t>(pending_[4] | pending_[5] << 8)};
                pending_.erase(pending_.begin(), pending_.begin() + kFrameSize);
                // Recorded before it is handled, so Frames() also shows commands that are refused,
                // lost to a fault or met with silence.
                frames_.push_back(f);
                OnFrame(f);
                Changed();
                break;
            }
            case Phase::Receive:
                if (pending_.size() < receiveSize_) return;
                OnBlock();
                Changed();
                break;
        }
    }
}

void BootLoaderEmulator::OnFrame(const Frame& f) {
    if (silent_) return;
    // The first argument counts blocks, not bytes: with a block size of 2048, argument 3 means
    // address 6144.
    const std::uint32_t address = static_cast<std::uint32_t>(f.argument1) * script_.blockSize;
    switch (f.command) {
        case kCmdVersion:
            if (script_.versionRecord.empty()) {
                Reply({kNack});
            } else if (Answer(Step::Version)) {
                SendBlock(Step::Version, script_.versionRecord);
            }
            return;
        case kCmdVersionTwo:
            if (script_.versionTwoRecord.empty()) {
                Reply({kNack});
            } else if (Answer(Step::VersionTwo)) {
                SendBlock(Step::VersionTwo, script_.versionTwoRecord);
            }
            return;
        case kCmdBaud: {
            const std::uint32_t rate = RateOfCode(static_cast<std::uint8_t>(f.argument1));
            if (rate == 0) {
                Reply({kNack});
            } else if (Answer(Step::Baud)) {
                Reply({kAck});
                // Until the PC sets its side to the new rate as well, RatesMatch fails and bytes
                // are lost both ways.
                baud_ = rate;  // the answer left at the old rate
            }
            return;
        }
        case kCmdStart:
            startArgument_ = f.argument1;
            return;
        case kCmdStartUp:
            if (Answer(Step::StartUp)) {
                Reply({kAck});
                Expect(Step::StartUp, kHeadBlockSize + 1, 0);
            }
            return;
        case kCmdCommandLine:
            if (Answer(Step::CommandLine)) {
                Reply({kAck});
                Expect(Step::CommandLine, kHeadBlockSize + 1, 0);
            }
            return;
        default: break;
    }
    // The fixed commands above are matched first, so listing one of them in the script's sets has
    // no effect. A command in neither set is answered as a 32-bit write.
    if (script_.readCommands.count(f.command) != 0) {
        if (!Answer(Step::ReadBlock)) return;
        Bytes data(script_.blockSize, 0xFF);
        // Memory may end inside a block: with 3000 bytes and blocks of 2048, block 1 carries 952
        // bytes of memory and then 0xFF.
        for (std::size_t i = 0; i < data.size(); ++i)
            if (address + i < script_.memory.size()) data[i] = script_.memory[address + i];
        SendBlock(Step::ReadBlock, data);
    } else if (script_.writeCommands.count(f.command) != 0) {
        if (!Answer(Step::WriteRequest)) return;
        Reply({kAck});
        Expect(Step::WriteData, script_.blockSize + 1, address);
    } else if (Answer(Step::Dword)) {
        Reply({kAck});
    }
}

void BootLoaderEmulator::Expect(Step step, std::size_t bytes, std::uint32_t address) {
    phase_ = Phase::Receive;
    receiveStep_ = step;
    receiveSize_ = bytes;
    receiveAddress_ = address;
}

void BootLoaderEmulator::OnBlock() {
    Bytes block(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(receiveSize_));
    pending_.erase(pending_.begin(), pending_.begin() + static_cast<std::ptrdiff_t>(receiveSize_));
    // Set before any of the outcomes below, so after a negative or lost answer the PC has to send
    // the command frame again, not just the block.
    phase_ = Phase::Commands;
    // Inverting a byte changes it by an odd amount, so the sum of a good block can no longer be
    // zero and the damage is sure to be noticed.
    if (Strike(corruptIn_, receiveStep_)) block[0] ^= 0xFF;
    if (!SumsToZero(block)) {
        ++counters_.badBlocks;
        Reply({kNack});
        ++counters_.nacksSent;
        return;
    }
    if (!Answer(receiveStep_)) return;
    block.pop_back();  // the check byte
    switch (receiveStep_) {
        case Step::StartUp: startUps_.push_back(block); break;
        case Step::CommandLine: break;  // answered, not kept
        default:
            for (std::size_t i = 0; i < block.size(); ++i) written_[receiveAddress_ + static_cast<std::uint32_t>(i)] = block[i];
            ++blocksWritten_;
            break;
    }
    Reply({kAck});
}

// Decides the fate of one answer but does not send 0x00 itself: on true the caller sends it, alone
// or ahead of data. Losses are used up before negative answers, so with one of each set for a step
// the first try gets silence, the second kNack and the third succeeds.
bool BootLoaderEmulator::Answer(Step step) {
    if (Strike(losses_, step)) {
        ++counters_.repliesLost;
        return false;
    }
    if (Strike(nacks_, step)) {
        Reply({kNack});
        ++counters_.nacksSent;
        return false;
    }
    return true;
}

void BootLoaderEmulator::SendBlock(Step step, Bytes data) {
    const std::uint8_t check = CheckByte(data);
    Bytes reply{kAck};
    reply.insert(reply.end(), data.begin(), data.end());
    // The data stays intact; a check byte one too high is the whole fault.
    reply.push_back(Strike(corruptOut_, step) ? static_cast<std::uint8_t>(check + 1) : check);
    Reply(std::move(reply));
}

void BootLoaderEmulator::Reply(Bytes bytes) {
    if (hold_) {
        held_.push_back(std::move(bytes));
        return;
    }
    if (splitPiece_ == 0) {
        WriteLine(bytes);
        return;
    }
    // The last piece may be shorter: 2050 bytes in pieces of 1000 go out as 1000, 1000 and 50. The
    // mutex stays locked through the gaps, so other calls wait until the reply is out.
    for (std::size_t at = 0; at < bytes.size(); at += splitPiece_) {
        const std::size_t n = std::min(splitPiece_, bytes.size() - at);
        WriteLine(Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(at), bytes.begin() + static_cast<std::ptrdiff_t>(at + n)));
        std::this_thread::sleep_for(kSplitGap);
    }
}

void BootLoaderEmulator::WriteLine(const Bytes& bytes) {
    if (!RatesMatch()) {
        counters_.bytesLostToRate += bytes.size();
        return;
    }
    Pace(bytes.size());
    pty_.Write(bytes);
    ++lineMoves_;
}

// PcBaud gives 0 when the setting cannot be read, and baud_ is never set to 0, so an unknown rate
// counts as a mismatch.
bool BootLoaderEmulator::RatesMatch() const { return PcBaud() == baud_; }

void BootLoaderEmulator::Pace(std::size_t bytes) {
    if (!script_.pacing || baud_ == 0) return;
    const auto now = std::chrono::steady_clock::now();
    // A burst starts when the line falls free or now, whichever is later, so bursts queue up
    // instead of overlapping. Seven bytes at 9600 take 7 * 10 * 1000000 / 9600 = 7291
    // microseconds.
    lineFreeAt_ = std::max(lineFreeAt_, now) +
                  std::chrono::microseconds(bytes * kBitsPerByte * kMicrosPerSecond / baud_);
    std::this_thread::sleep_until(lineFreeAt_);
}

// Uses up one count of the fault if any is left. A step that was never set, or whose count is zero
// or negative, is not struck.
bool BootLoaderEmulator::Strike(std::map<Step, int>& faults, Step step) {
    auto it = faults.find(step);
    if (it == faults.end() || it->second <= 0) return false;
    --it->second;
    return true;
}

// ---------------------------------------------------------------- faults

void BootLoaderEmulator::NegativeAnswers(Step step, int count) {
    std::lock_guard lock(mutex_);
    nacks_[step] = count;
}

void BootLoaderEmulator::LoseReplies(Step step, int count) {
    std::lock_guard lock(mutex_);
    losses_[step] = count;
}

void BootLoaderEmulator::CorruptOutgoing(Step step, int count) {
    std::lock_guard lock(mutex_);
    corruptOut_[step] = count;
}

void BootLoaderEmulator::CorruptIncoming(Step step, int count) {
    std::lock_guard lock(mutex_);
    corruptIn_[step] = count;
}

void BootLoaderEmulator::SetSilent(bool silent) {
    std::lock_guard lock(mutex_);
    silent_ = silent;
}

void BootLoaderEmulator::SplitReplies(std::size_t piece) {
    std::lock_guard lock(mutex_);
    splitPiece_ = piece;
}

void BootLoaderEmulator::HoldReplies(bool hold) {
    std::lock_guard lock(mutex_);
    hold_ = hold;
}

void BootLoaderEmulator::ReleaseReplies() {
    std::lock_guard lock(mutex_);
    hold_ = false;  // a reply still to come is no longer held either
    std::vector<Bytes> held;
    held.swap(held_);
    // Goes straight to the line, so held replies are sent whole even when splitting is on, and the
    // rates are compared now, not when the reply was made.
    for (const Bytes& b : held) WriteLine(b);
}

void BootLoaderEmulator::SendStray(const Bytes& bytes) {
    std::lock_guard lock(mutex_);
    // Skips Reply, so stray bytes are neither held nor split, but they are still lost if the rates
    // differ.
    WriteLine(bytes);
}

// ---------------------------------------------------------------- observing

bool BootLoaderEmulator::Identified() const {
    std::lock_guard lock(mutex_);
    return identified_;
}

std::uint32_t BootLoaderEmulator::Baud() const {
    std::lock_guard lock(mutex_);
    return baud_;
}

std::uint32_t BootLoaderEmulator::PcBaud() const {
    termios2 t{};
    // On a pseudo-terminal the master reads the slave's settings.
    if (::ioctl(pty_.MasterFd(), TCGETS2, &t) != 0) return 0;
    return t.c_ospeed;
}

std::vector<Frame> BootLoaderEmulator::Frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
}

std::optional<std::uint16_t> BootLoaderEmulator::StartArgument() const {
    std::lock_guard lock(mutex_);
    return startArgument_;
}

Bytes BootLoaderEmulator::Written(std::uint32_t address, std::size_t length) const {
    std::lock_guard lock(mutex_);
    // Bytes that were never written read as 0xFF, so a written 0xFF looks the same; BlocksWritten
    // tells whether any block came.
    Bytes out(length, 0xFF);
    for (std::size_t i = 0; i < length; ++i) {
        const auto it = written_.find(address + static_cast<std::uint32_t>(i));
        if (it != written_.end()) out[i] = it->second;
    }
    return out;
}

std::size_t BootLoaderEmulator::BlocksWritten() const {
    std::lock_guard lock(mutex_);
    return blocksWritten_;
}

std::vector<Bytes> BootLoaderEmulator::StartUpBlocks() const {
    std::lock_guard lock(mutex_);
    return startUps_;
}

EmulatorCounters BootLoaderEmulator::Counters() const {
    std::lock_guard lock(mutex_);
    return counters_;
}

bool BootLoaderEmulator::LineQuiet(const std::function<bool()>& pcIdle) const {
    std::uint64_t movesBefore = 0;
    {
        // The lock is dropped again before pcIdle runs, so the emulator may work meanwhile; the
        // count taken here exposes any read or write it makes.
        std::lock_guard lock(mutex_);
        movesBefore = lineMoves_;
    }
    // Looked at in the bytes' direction of travel (to the PC, through it,
    // back): a byte can only move ahead of the look, and it is seen there,
    // unless the emulator takes or sends it, which the count shows.
    if (pty_.WaitingAtSlave() != 0 || !pcIdle()) return false;
    std::lock_guard lock(mutex_);
    return pty_.WaitingAtMaster() == 0 && lineMoves_ == movesBefore;
}

bool BootLoaderEmulator::WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const {
    // The PC's side changes without telling the emulator: look again every slice.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The condition runs with the mutex held, and as the mutex is recursive it may call the other
    // public methods. The wait releases the lock so that the serving thread can go on.
    std::unique_lock lock(mutex_);
    // The condition is tested before the deadline, so even a zero timeout looks once, and a
    // condition met during the last wait still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline) return false;
        changed_.wait_for(lock, std::chrono::milliseconds(kSliceMs));
    }
    return true;
}

}  // namespace bootemu
