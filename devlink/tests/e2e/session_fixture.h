#pragma once
// One test's session: the tester emulator on a pseudo-terminal mapped to
// COM`kSessionPort`, the library's results announced to a window, and the
// user's scratch folders in a folder of the test's own.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>

#include "devlink/tests/e2e/loaded_devlink.h"
#include "testing/clock/library_clock.h"
#include "testing/clock/skip_clock.h"
#include "testing/emulator/tester_emulator.h"
#include "testing/pty/pty.h"

namespace devlink::e2e {

inline constexpr int kSessionPort = 9;
inline constexpr std::chrono::seconds kOpenLimit{10};  // as the main program waits

// The clock under the library pair of this test program, for all its tests:
// real time, which a test may skip ahead while the tester is silent.
inline platform::SkipClock& PairClock() {
    static platform::SkipClock& clock = []() -> platform::SkipClock& {
        auto* c = new platform::SkipClock;  // never destroyed: the libraries keep it
        testing_clock::SetPairClock(LINTOR_DEVLINK_LIBRARY, c);
        return *c;
    }();
    return clock;
}

class SessionTest : public ::testing::Test {
protected:
    explicit SessionTest(emulator::TesterOptions options = {}) : tester(std::move(options)) {}

    void SetUp() override {
        PairClock();
        setenv("XDG_STATE_HOME", files.Path().c_str(), 1);
        setenv("XDG_RUNTIME_DIR", files.Path().c_str(), 1);
        map.Map(kSessionPort, tester.SlavePath());
        tester.Start();
        lib.TestThread(&window.sink);
    }
    void TearDown() override { lib.EndTestThread(); }

    Result Open() {
        lib.RequestOpenCommport(kSessionPort);
        return Job(DVLC_OPEN_COMM_PORT, kOpenLimit);
    }
    Result Job(std::intptr_t job, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
        auto r = window.WaitForJob(job, limit);
        EXPECT_TRUE(r) << "no record for job " << job;
        return r.value_or(Result{});
    }

    const DevlinkLibrary& lib = DevlinkLibrary::Get();
    testing_pty::TempFolder files;
    testing_pty::PortMapFolder map;
    emulator::TesterEmulator tester;
    ResultWindow window;
};

}  // namespace devlink::e2e
