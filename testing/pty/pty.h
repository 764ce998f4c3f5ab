#pragma once
// A pseudo-terminal pair for tests: the code under test opens the slave as
// its serial port, the test plays the far end on the master. A port-map
// folder points COM numbers at slaves, so the code finds them as it finds
// real ports. Plain POSIX: no protocol code of the suite.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/unique_fd.h"

namespace testing_pty {

class PtyPair {
public:
    // The slave starts in raw mode. With holdSlave the pair keeps a slave
    // descriptor of its own, so the master never reads EIO while the code
    // under test has the slave closed.
    explicit PtyPair(bool holdSlave = true);
    ~PtyPair();
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    const std::string& SlavePath() const { return slavePath_; }
    int MasterFd() const { return master_.Get(); }

    void Write(const std::vector<std::uint8_t>& bytes);
    // Reads until `count` bytes have come or `timeoutMs` has passed; EIO
    // (no slave open) counts as nothing yet.
    std::vector<std::uint8_t> Read(std::size_t count, int timeoutMs);
    // The rate the slave side is set to.
    std::uint32_t SlaveBaud() const;
    // Bytes on the line not yet read: written by the master for the slave's
    // reader, and written by the slave's writer for the master.
    std::size_t WaitingAtSlave() const;
    std::size_t WaitingAtMaster() const;
    // Closes the master: the slave's line hangs up (and its node goes away).
    void CloseMaster();
    void ReleaseSlave();
    // Fills the line toward the master through the pair's own slave
    // descriptor until it takes no more, so that a writer on the slave finds
    // no room while the master reads nothing. Returns the bytes it took.
    std::size_t FillTowardMaster();

private:
    platform::UniqueFd master_;
    platform::UniqueFd slave_;
    std::string slavePath_;
};

// A temporary port-map folder, made the current one through LINTOR_PORTS
// while it lives (the previous value comes back afterwards).
class PortMapFolder {
public:
    PortMapFolder();
    ~PortMapFolder();
    PortMapFolder(const PortMapFolder&) = delete;
    PortMapFolder& operator=(const PortMapFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    // Links COM<port> to `target`, in place of any link it had.
    void Map(int port, const std::string& target);

private:
    std::filesystem::path path_;
    std::string previous_;
    bool hadPrevious_ = false;
};

// A scratch folder removed with everything in it.
class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Holds the exclusive lock of a device as another program would.
class LockHolder {
public:
    explicit LockHolder(const std::string& path);
    bool Held() const { return held_; }

private:
    platform::UniqueFd fd_;
    bool held_ = false;
};

}  // namespace testing_pty
