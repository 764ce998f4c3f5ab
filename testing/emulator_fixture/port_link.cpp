/*
 * Ties a COM port's entry in the port map to a device and lets a program wait for its stop signal.
 * PortLinkFree comes before LinkPort, which removes the old entry unchecked. Block the signals
 * before starting threads, which inherit the mask; sigwait needs them blocked.
 */
#include "testing/emulator_fixture/port_link.h"

#include <pthread.h>

#include "platform/port_map.h"

namespace emulator_fixture {

namespace fs = std::filesystem;

fs::path PortLinkPath(int port) { return platform::PortMapFolder() / ("COM" + std::to_string(port)); }

bool PortLinkFree(int port) {
    const fs::path link = PortLinkPath(port);
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(link, ec))) return !fs::exists(fs::symlink_status(link, ec));
    // This exists follows the link, so a link whose target is gone counts as free.
    return !fs::exists(link, ec);
}

std::error_code LinkPort(int port, const std::string& device) {
    std::error_code ec;
    fs::create_directories(platform::PortMapFolder(), ec);
    const fs::path link = PortLinkPath(port);
    fs::remove(link, ec);  // a stale link (the caller has checked)
    ec.clear();
    fs::create_symlink(device, link, ec);
    return ec;
}

void UnlinkPort(int port, const std::string& device) {
    const fs::path link = PortLinkPath(port);
    std::error_code ec;
    // A link that by now names another device stays.
    if (fs::read_symlink(link, ec) == fs::path(device)) fs::remove(link, ec);
}

sigset_t BlockStopSignals() {
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    sigaddset(&signals, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    return signals;
}

void WaitForStopSignal(const sigset_t& signals) {
    int received = 0;
    sigwait(&signals, &received);
}

}  // namespace emulator_fixture
