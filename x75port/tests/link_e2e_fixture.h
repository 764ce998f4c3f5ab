#pragma once
// The caller's side of libx75port.so in end-to-end tests: a recorder of what
// the callbacks receive, signal records to send, and a fixture with the
// tester emulator on a pseudo-terminal mapped to COM`kPort`.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <vector>

#include "testing/emulator/link_emulator.h"
#include "testing/pty/pty.h"
#include "x75port/tests/x75port_library.h"

namespace x75::e2e {

using namespace std::chrono_literals;
using emulator::Bytes;
using emulator::LinkEmulator;

constexpr std::uint8_t kPort = 7;
constexpr std::uint32_t kStatusConnected = 1;
constexpr std::uint32_t kStatusFramesOnly = 2;
constexpr std::size_t kSavedBuffer = 2069;

struct Received {
    bool measurement;
    DeviceIdValue callbackId;
    SignalRecord header;
    Bytes data;
    std::uint32_t Status() const { return data.size() >= 13 ? data[5] | data[6] << 8 : 0; }
    std::uint32_t Baud() const {
        return data.size() >= 13 ? data[9] | data[10] << 8 | data[11] << 16 | static_cast<std::uint32_t>(data[12]) << 24
                                 : 0;
    }
};

// The caller's side of the callbacks: records what arrives.
class Recorder {
public:
    static std::int32_t Trace(std::uintptr_t user, DeviceIdValue id, const SignalRecord* r) {
        return reinterpret_cast<Recorder*>(user)->Add(false, id, r);
    }
    static std::int32_t Measurement(std::uintptr_t user, DeviceIdValue id, const SignalRecord* r) {
        return reinterpret_cast<Recorder*>(user)->Add(true, id, r);
    }
    std::uintptr_t User() { return reinterpret_cast<std::uintptr_t>(this); }

    // The first record from index `from` on that matches; waits in real time.
    template <typename Match>
    std::optional<Received> WaitFor(Match match, std::chrono::milliseconds limit = 5s, std::size_t* at = nullptr) {
        std::unique_lock lock(mutex_);
        std::optional<Received> found;
        cv_.wait_for(lock, limit, [&] {
            for (std::size_t i = scanned_; i < received_.size(); ++i)
                if (match(received_[i])) {
                    found = received_[i];
                    scanned_ = i + 1;
                    if (at) *at = i;
                    return true;
                }
            return false;
        });
        return found;
    }
    std::optional<Received> WaitForStatus(std::uint32_t status, std::uint32_t baud = 0) {
        return WaitFor([&](const Received& r) {
            return r.header.code == PC_LINK_STATUS_I && r.Status() == status && (baud == 0 || r.Baud() == baud);
        });
    }
    std::optional<Received> WaitForCode(std::uint8_t code, std::chrono::milliseconds limit = 5s) {
        return WaitFor([&](const Received& r) { return r.header.code == code; }, limit);
    }
    std::size_t Count() {
        std::lock_guard lock(mutex_);
        return received_.size();
    }
    std::vector<Received> All() {
        std::lock_guard lock(mutex_);
        return received_;
    }

private:
    std::int32_t Add(bool meas, DeviceIdValue id, const SignalRecord* r) {
        Received got{meas, id, *r, {}};
        const auto* data = reinterpret_cast<const std::uint8_t*>(r) + X75_SIGNAL_HEADER_SIZE;
        got.data.assign(data, data + r->length);
        std::lock_guard lock(mutex_);
        received_.push_back(std::move(got));
        cv_.notify_all();
        return 1;
    }
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<Received> received_;
    std::size_t scanned_ = 0;
};

inline std::vector<std::uint8_t> Record(std::uint8_t code, const Bytes& data) {
    std::vector<std::uint8_t> r(X75_SIGNAL_HEADER_SIZE + data.size(), 0xFF);
    auto* h = reinterpret_cast<SignalRecord*>(r.data());
    h->deviceId = MakeDeviceId(kPort);
    h->code = code;
    h->zero = 0;
    h->length = static_cast<std::uint16_t>(data.size());
    std::copy(data.begin(), data.end(), r.begin() + X75_SIGNAL_HEADER_SIZE);
    return r;
}

inline const SignalRecord* AsRecord(const std::vector<std::uint8_t>& r) { return reinterpret_cast<const SignalRecord*>(r.data()); }

// CheckRate: the emulator loses bytes while the two ends run different
// rates, as a real line does.
template <bool CheckRate>
class LinkE2EFixture : public ::testing::Test {
protected:
    static emulator::LinkOptions Options() {
        emulator::LinkOptions o;
        o.checkLineRate = CheckRate;
        return o;
    }

    void SetUp() override {
        setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
        map.Map(kPort, tester.SlavePath());
        tester.Start();
    }
    void TearDown() override { lib.CloseDevice(X75_ALL_DEVICES); }

    std::int32_t Create(Recorder& r) {
        return lib.CreateDevice(MakeDeviceId(kPort), r.User(), &Recorder::Trace, &Recorder::Measurement);
    }
    void Up(Recorder& r) {
        ASSERT_EQ(Create(r), kPort);
        ASSERT_TRUE(r.WaitForStatus(kStatusConnected));
        ASSERT_TRUE(r.WaitForCode(PC_DEVICE_INFO_I));
    }

    const X75Library& lib = X75Library::Get();
    testing_pty::TempFolder state;
    testing_pty::PortMapFolder map;
    LinkEmulator tester{Options()};
    Recorder rec;
};

using LinkE2E = LinkE2EFixture<true>;
// The close switches the port to 9600 Bd as soon as the DISC has left; the
// emulator may read it only after that, so this one does not judge rates.
using LinkE2EClose = LinkE2EFixture<false>;

}  // namespace x75::e2e
