// What the libraries cost while they hold a line open and have nothing to
// do: libdevlink.so (with its libx75port.so) connected to the tester
// emulator, then the firmware loader's port open on a boot loader, each held
// for a while. For every thread of this process it reports the wake-ups
// (voluntary context switches, /proc/self/task/*/status) and the CPU time
// (/proc/self/task/*/stat, and the nanosecond figure of schedstat where the
// kernel has it) over the held period. The emulators run in a child process,
// so that only the libraries' threads and this program's idle main thread
// are counted.
//
//   bench_idle_wakeups [path/to/libdevlink.so] [seconds]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "devlink/devlink.h"
#include "devlink/loader/tests/boot_scripts.h"
#include "testing/dl/shared_library.h"
#include "testing/emulator/tester_emulator.h"
#include "testing/proc/thread_figures.h"
#include "testing/pty/pty.h"

namespace {

using namespace std::chrono_literals;

constexpr int kLinkPort = 9;
constexpr int kLoaderPort = 4;
constexpr std::int32_t kLoaderRate = 57600;
constexpr int kDefaultSeconds = 10;
constexpr auto kOpenLimit = 15s;
constexpr auto kSettle = 1s;  // what the open set going ends before the count starts

// The library's announcements: counted, so the program sees an open finish.
struct Announcements {
    std::mutex mutex;
    std::condition_variable cv;
    int count = 0;
    MessageSink sink{this, [](void* self, std::uint32_t, std::uintptr_t, std::intptr_t) {
                         auto* a = static_cast<Announcements*>(self);
                         std::lock_guard lock(a->mutex);
                         ++a->count;
                         a->cv.notify_all();
                     }};
    bool WaitForMore(int seen) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, kOpenLimit, [&] { return count > seen; });
    }
    int Count() {
        std::lock_guard lock(mutex);
        return count;
    }
};

// The tester and the boot loader, in a child process of their own. Returns
// the child's id once both are mapped.
pid_t StartEmulators(testing_pty::PortMapFolder& map) {
    int ready[2];
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    if (child != 0) {
        ::close(ready[1]);
        char c = 0;
        if (::read(ready[0], &c, 1) != 1) return -1;
        ::close(ready[0]);
        return child;
    }
    ::close(ready[0]);
    emulator::TesterEmulator tester;
    map.Map(kLinkPort, tester.SlavePath());
    tester.Start();
    bootemu::BootScript script = loader_test::C166Script();
    script.reply[0] = 0x7E;
    script.reply[1] = 0x81;
    bootemu::BootLoaderEmulator bootLoader(script);
    map.Map(kLoaderPort, bootLoader.SlavePath());
    bootLoader.Start();
    (void)!::write(ready[1], "r", 1);
    ::pause();  // until the parent ends it
    ::_exit(0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::string library = argc > 1 ? argv[1] : LINTOR_DEVLINK_LIBRARY;
    const int seconds = argc > 2 ? std::max(1, std::atoi(argv[2])) : kDefaultSeconds;
    testing_pty::TempFolder state;
    ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", state.Path().c_str(), 1);
    ::setenv("LINTOR_BOOT_REPLY_C166", "7E81", 1);
    testing_pty::PortMapFolder map;
    const pid_t emulators = StartEmulators(map);
    if (emulators <= 0) {
        std::fprintf(stderr, "the emulators did not start\n");
        return 1;
    }

    void* h = testing_dl::OpenLibrary(library.c_str());
    decltype(&::TestThread) testThread;
    decltype(&::EndTestThread) endTestThread;
    decltype(&::RequestOpenCommport) requestOpen;
    decltype(&::FW_OpenCommport) fwOpen;
    decltype(&::FW_CloseCommport) fwClose;
    testing_dl::Bind(h, testThread, "TestThread");
    testing_dl::Bind(h, endTestThread, "EndTestThread");
    testing_dl::Bind(h, requestOpen, "RequestOpenCommport");
    testing_dl::Bind(h, fwOpen, "FW_OpenCommport");
    testing_dl::Bind(h, fwClose, "FW_CloseCommport");
    std::printf("library %s\n", library.c_str());

    Announcements announced;
    auto hold = [&](const char* what) {
        std::this_thread::sleep_for(kSettle);
        const auto before = thread_figures::TakeSnapshot();
        std::this_thread::sleep_for(std::chrono::seconds(seconds));
        thread_figures::Report(what, before, thread_figures::TakeSnapshot(), seconds);
    };

    testThread(&announced.sink);
    requestOpen(kLinkPort);
    if (!announced.WaitForMore(0)) std::fprintf(stderr, "the link did not open\n");
    hold("link open to the tester, idle");
    endTestThread();

    const int seen = announced.Count();
    const std::int32_t opened = fwOpen(&announced.sink, kLoaderPort, kLoaderRate, 1);
    if (opened != 0 || !announced.WaitForMore(seen))
        std::fprintf(stderr, "the loader port did not open (%d)\n", static_cast<int>(opened));
    hold("firmware loader's port open on a boot loader, idle");
    fwClose(kLoaderPort);

    ::kill(emulators, SIGTERM);
    ::waitpid(emulators, nullptr, 0);
    return 0;
}
