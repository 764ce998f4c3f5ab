#pragma once
// The PC's layers 2 and 3 against the tester-side peer, joined by a byte
// stream in memory through the peer's own serial framing. Time is a
// ManualClock moved in small steps; after each step the test thread fires
// the stack's due timers itself, so a run is the same every time.
#include <deque>
#include <mutex>
#include <random>

#include "testing/x75peer/serial_framer.h"
#include "testing/x75peer/x75_peer.h"
#include "x75port/l2/tests/stack_fixture.h"

namespace x75::test {

// A trace-kind device signal as the tester sends it: code, sub, length
// (little-endian, data + 4), no tick, data.
inline Bytes TraceSignal(std::uint8_t code, const Bytes& data) {
    const std::size_t length = data.size() + 4;
    Bytes s{code, 0, static_cast<std::uint8_t>(length & 0xFF), static_cast<std::uint8_t>(length >> 8), 0xFF, 0xFF, 0xFF, 0xFF};
    s.insert(s.end(), data.begin(), data.end());
    return s;
}

class LinkHarness {
public:
    static constexpr std::uint64_t kStepMs = 10;

    explicit LinkHarness(const Profile& profile = kNewBuild, peer::PeerOptions options = {})
        : stack(profile, clock), peer([this](const Bytes& f) { FromPeer(f); }, options) {
        stack.onFrame = [this](const Bytes& f) {
            std::lock_guard lock(mutex_);
            pcFrames.push_back(f);
            auto bytes = pcFramer_.Encode(f);
            toPeer_.insert(toPeer_.end(), bytes.begin(), bytes.end());
        };
        peer.Tick(clock.NowMs());
    }

    // Delivers everything in flight both ways until the line is quiet.
    void Settle() {
        for (;;) {
            std::vector<std::uint8_t> bytes;
            {
                std::lock_guard lock(mutex_);
                bytes.assign(toPeer_.begin(), toPeer_.end());
                toPeer_.clear();
            }
            if (!bytes.empty()) peerDecoder_.Feed(bytes);
            if (toPc_.empty() && bytes.empty()) return;
            if (!toPc_.empty()) {
                std::vector<std::uint8_t> in(toPc_.begin(), toPc_.end());
                toPc_.clear();
                pcDecoder_.Feed(in);
            }
        }
    }

    // Moves time on in small steps, letting both sides act after each.
    void RunFor(std::uint64_t ms) {
        for (std::uint64_t t = 0; t < ms; t += kStepMs) {
            clock.Advance(kStepMs);
            stack.FireDueTimers();
            peer.Tick(clock.NowMs());
            Settle();
        }
    }

    // Runs until `done` holds or `limitMs` of link time has passed.
    template <class Pred>
    bool RunUntil(Pred done, std::uint64_t limitMs = 60'000) {
        Settle();
        for (std::uint64_t t = 0; !done(); t += kStepMs) {
            if (t >= limitMs) return false;
            RunFor(kStepMs);
        }
        return true;
    }

    void Connect() {
        peer.Connect();
        Settle();
    }

    std::vector<Bytes> TakePcFrames() {
        std::lock_guard lock(mutex_);
        return std::exchange(pcFrames, {});
    }

    platform::ManualClock clock;
    TestStack stack;
    peer::X75Peer peer;
    std::vector<Bytes> pcFrames;  // every frame layer 2 sent, lost or not

private:
    void FromPeer(const Bytes& frame) {
        auto bytes = peerFramer_.Encode(frame);
        toPc_.insert(toPc_.end(), bytes.begin(), bytes.end());
    }

    std::mutex mutex_;
    std::deque<std::uint8_t> toPeer_;
    std::deque<std::uint8_t> toPc_;    // test thread only
    peer::SerialEncoder pcFramer_, peerFramer_;
    peer::SerialDecoder peerDecoder_{[this](peer::SerialFrameIn&& f) { peer.OnFrame(f.payload); }};
    peer::SerialDecoder pcDecoder_{[this](peer::SerialFrameIn&& f) { stack.Receive(f.payload); }};
};

}  // namespace x75::test
