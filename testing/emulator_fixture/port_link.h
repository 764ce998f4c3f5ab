#pragma once
// An emulator program's COM<n> link in the port map: made when the program
// starts, removed when it stops (unless someone has linked the number
// elsewhere since), so the suite finds the emulator as it finds a real port.
#include <signal.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace emulator_fixture {

// The highest COM number an emulator program links.
inline constexpr int kMaxPortNumber = 255;

// "<port map>/COM<port>".
std::filesystem::path PortLinkPath(int port);

// True when COM<port> may be linked: no entry, or a link whose device is
// gone (left by an emulator that did not stop cleanly).
bool PortLinkFree(int port);

// Makes the port map folder and links COM<port> to `device` in place of a
// stale entry. The error of the link, if any.
std::error_code LinkPort(int port, const std::string& device);

// Removes COM<port> when it still points to `device`.
void UnlinkPort(int port, const std::string& device);

// The signals that stop an emulator program (Ctrl+C, SIGTERM, SIGHUP),
// blocked on every thread from now on, so that WaitForStopSignal takes them.
sigset_t BlockStopSignals();
void WaitForStopSignal(const sigset_t& signals);

}  // namespace emulator_fixture
