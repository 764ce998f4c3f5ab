#pragma once
// A tester's boot loader on the master side of a pseudo-terminal, written
// from the wire format alone (it shares no code with the PC side).
//
// It announces itself by sending its identification byte again and again
// until the PC answers with the 2-byte reply of the script; then it serves
// 7-byte command frames (0x33, command, two little-endian arguments, the
// two's complement of the sum of bytes 1 to 5): version records, the rate
// switch, block reads and writes by address, start-up and command-line
// blocks, 32-bit writes and the start. Answer byte 0x00 acknowledges; a
// negative answer is kNack.
//
// The line: bytes pass only while the PC's side (the slave's setting) runs
// the emulator's rate; anything else is lost. In pacing mode every byte
// takes 10 bit times at the line's rate, both ways.
//
// One thread of its own serves the line; every public call is thread-safe.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "testing/bootloader/boot_records.h"
#include "testing/emulator_fixture/emulator_thread.h"
#include "testing/pty/pty.h"

namespace bootemu {

inline constexpr std::uint8_t kNack = 0x15;
inline constexpr std::uint32_t kLineStartRate = 9600;

// Identification bytes: C166 (0xC0: no version request follows), PowerPC,
// and the boot loaders of older models.
inline constexpr std::uint8_t kIdC166Plain = 0xC0;
inline constexpr std::uint8_t kIdC166 = 0xDD;
inline constexpr std::uint8_t kIdPowerPc = 0xD0;
inline constexpr std::uint8_t kIdOlderModels[] = {0x99, 0xAA, 0xBB, 0xCC};

// The exchanges a fault can be aimed at.
enum class Step { Version, VersionTwo, Baud, ReadBlock, WriteRequest, WriteData, StartUp, CommandLine, Dword };

struct BootScript {
    std::uint8_t idByte = kIdC166;
    std::uint8_t reply[2] = {0, 0};   // what the PC must answer to the identification
    std::uint32_t idIntervalMs = 5;   // between identification bytes
    std::size_t idBytes = 0;          // identification bytes to send in all (0: until answered)
    Bytes versionRecord;              // 256 bytes; empty: command 0x20 gets a negative answer
    Bytes versionTwoRecord;           // 2048 bytes; empty: command 0x21 gets a negative answer
    std::uint32_t blockSize = 2048;
    std::set<std::uint8_t> readCommands{0x1A};
    std::set<std::uint8_t> writeCommands{0x11};
    Bytes memory;                     // what block reads return, from address 0 (0xFF beyond)
    bool pacing = false;              // 10 bit times per byte at the line's rate
};

struct Frame {
    std::uint8_t command;
    std::uint16_t argument1, argument2;
};

struct EmulatorCounters {
    std::size_t idBytesSent = 0;
    std::size_t bytesLostToRate = 0;
    std::size_t badFrames = 0;         // command frames with a wrong check byte
    std::size_t badBlocks = 0;         // blocks from the PC with a wrong check byte
    std::size_t nacksSent = 0;
    std::size_t repliesLost = 0;
};

class BootLoaderEmulator {
public:
    explicit BootLoaderEmulator(BootScript script);
    ~BootLoaderEmulator();
    BootLoaderEmulator(const BootLoaderEmulator&) = delete;
    BootLoaderEmulator& operator=(const BootLoaderEmulator&) = delete;

    const std::string& SlavePath() const { return pty_.SlavePath(); }
    void Start();
    void Stop();

    // --- faults: each counts down as it strikes ---
    void NegativeAnswers(Step step, int count);   // answer kNack instead of 0x00
    void LoseReplies(Step step, int count);       // say nothing (the PC times out)
    void CorruptOutgoing(Step step, int count);   // a record or block sent with a bad check byte
    void CorruptIncoming(Step step, int count);   // a block from the PC damaged on the line
    void SetSilent(bool silent);                  // neither answers nor announces itself
    void SplitReplies(std::size_t piece);         // each reply in pieces of this size, with gaps (0: whole)
    // Holds every reply until ReleaseReplies (a late answer), which sends
    // what is held and stops holding.
    void HoldReplies(bool hold);
    void ReleaseReplies();
    void SendStray(const Bytes& bytes);           // bytes on the line, unasked
    // The adapter is pulled: the emulator stops and the PC's side of the line hangs up.
    void PullAdapter();

    // --- what happened ---
    bool Identified() const;
    std::uint32_t Baud() const;      // the emulator's side
    std::uint32_t PcBaud() const;    // the PC's side, as the slave is set (0 unknown)
    std::vector<Frame> Frames() const;
    std::optional<std::uint16_t> StartArgument() const;  // set once the start command came
    // The bytes written by block writes from `address` on (0xFF where nothing was written).
    Bytes Written(std::uint32_t address, std::size_t length) const;
    std::size_t BlocksWritten() const;
    std::vector<Bytes> StartUpBlocks() const;    // 2048 bytes each, without the check byte
    EmulatorCounters Counters() const;
    // Whether nothing is under way on the line: no byte unread on either
    // side, the emulator waiting, and `pcIdle` (the PC's side holds no byte
    // it has read or means to write), with no byte moving while this looks.
    // Only then can a time-out of the PC's be due to the emulator's silence.
    bool LineQuiet(const std::function<bool()>& pcIdle) const;
    bool WaitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) const;

private:
    enum class Phase { Identify, Commands, Receive };

    void Run();
    void Announce();
    void ReadLine();
    void Take(const Bytes& bytes);
    void OnFrame(const Frame& f);
    void OnBlock();
    // Answers 0x00, or kNack or nothing as the faults say; true when 0x00 went out.
    bool Answer(Step step);
    void Reply(Bytes bytes);
    void SendBlock(Step step, Bytes data);
    void Expect(Step step, std::size_t bytes, std::uint32_t address);
    void WriteLine(const Bytes& bytes);
    bool RatesMatch() const;
    bool Strike(std::map<Step, int>& faults, Step step);
    void Pace(std::size_t bytes);
    void Changed() { changed_.notify_all(); }

    BootScript script_;
    testing_pty::PtyPair pty_;
    emulator_fixture::EmulatorThread thread_;

    mutable std::recursive_mutex mutex_;
    mutable std::condition_variable_any changed_;
    Phase phase_ = Phase::Identify;
    std::uint32_t baud_ = kLineStartRate;
    std::chrono::steady_clock::time_point nextId_{};
    std::optional<std::chrono::steady_clock::time_point> listeningSince_;  // PC at our rate since
    Bytes pending_;         // bytes from the PC not yet taken
    Bytes idTail_;          // the last bytes seen while identifying
    Step receiveStep_ = Step::WriteData;
    std::size_t receiveSize_ = 0;
    std::uint32_t receiveAddress_ = 0;
    std::chrono::steady_clock::time_point lineFreeAt_{};

    std::map<Step, int> nacks_, losses_, corruptOut_, corruptIn_;
    bool silent_ = false;
    std::size_t splitPiece_ = 0;
    bool hold_ = false;
    std::vector<Bytes> held_;

    bool identified_ = false;
    std::vector<Frame> frames_;
    std::optional<std::uint16_t> startArgument_;
    std::map<std::uint32_t, std::uint8_t> written_;
    std::size_t blocksWritten_ = 0;
    std::vector<Bytes> startUps_;
    EmulatorCounters counters_;
    std::uint64_t lineMoves_ = 0;  // reads and writes on the master
};

}  // namespace bootemu
