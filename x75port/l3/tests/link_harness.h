#pragma once
// The PC's layers 2 and 3 against the tester-side peer, joined by a byte
// stream in memory. On the PC's side the bytes pass the real frame codec
// (Line::Codec, over a memory port) or, as a check independent of it, the
// peer's own serial framing standing in for it (Line::PeerFraming). Time is
// a ManualClock moved in small steps; after each step the test thread fires
// the stack's due timers itself, so a run is the same every time.
#include <deque>
#include <mutex>
#include <memory>
#include <random>

#include <gtest/gtest.h>

#include "testing/x75peer/serial_framer.h"
#include "testing/x75peer/x75_peer.h"
#include "x75port/l2/tests/stack_fixture.h"
#include "x75port/codec/new_serial_prot.h"
#include "testing/clock/manual_clock.h"

namespace x75::test {

enum class Line { PeerFraming, Codec };

inline std::vector<Line> Lines() { return {Line::Codec, Line::PeerFraming}; }

inline std::string LineName(const ::testing::TestParamInfo<Line>& info) {
    return info.param == Line::Codec ? "Codec" : "PeerFraming";
}

// The COM port and the device as far as the codec needs them: what it writes
// goes to `out`, what the line brings is fed in and parsed at once.
class CodecLine : public ComPortAccess, public CodecDevice {
public:
    CodecLine(const Profile& profile, TestStack& stack, std::function<void(const std::uint8_t*, std::size_t)> out)
        : stack_(stack), out_(std::move(out)), codec_(profile, *this, stack, *this) {
        codec_.Register();
    }
    void FromLine(const std::vector<std::uint8_t>& bytes) {
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.end());
        codec_.ProcessData();
    }

    bool AccessReadBuffer(std::uint8_t* destination, std::size_t n) override {
        if (buffer_.size() < n) return false;
        std::copy(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(n), destination);
        return true;
    }
    std::size_t ConsumeReadBuffer(std::size_t n) override {
        buffer_.erase(buffer_.begin(), buffer_.begin() + static_cast<std::ptrdiff_t>(std::min(n, buffer_.size())));
        return buffer_.size();
    }
    std::size_t GetReadBufferSize() override { return buffer_.size(); }
    void CleanComPort(bool) override { buffer_.clear(); }
    bool SetWriteBuffer(const std::uint8_t* data, std::size_t n) override {
        out_(data, n);
        return true;
    }
    std::uint32_t CurrentBaudRate() const override { return 19200; }
    void Trace(std::uint32_t level, const char* text) override { stack_.Trace(level, text); }
    void OnReceiveTrace(std::uint8_t*, std::size_t) override {}
    void OnReceiveMeasProt(std::uint8_t*, std::size_t) override {}
    void SendLineStatus(bool, bool) override {}

private:
    TestStack& stack_;
    std::function<void(const std::uint8_t*, std::size_t)> out_;
    std::deque<std::uint8_t> buffer_;
    CNewSerialProt codec_;
};

// A trace-kind device signal as the tester sends it: code, sub, length
// (little-endian, data + 4), no tick, data.
inline Bytes TraceSignal(std::uint8_t code, const Bytes& data) {
    const std::size_t length = data.size() + 4;
    Bytes s(8 + data.size(), 0xFF);  // no tick: 0xFFFFFFFF
    s[0] = code;
    s[1] = 0;
    s[2] = static_cast<std::uint8_t>(length & 0xFF);
    s[3] = static_cast<std::uint8_t>(length >> 8);
    std::copy(data.begin(), data.end(), s.begin() + 8);
    return s;
}

class LinkHarness {
public:
    static constexpr std::uint64_t kStepMs = 10;

    explicit LinkHarness(Line line = Line::PeerFraming, const Profile& profile = kNewBuild, peer::PeerOptions options = {})
        : stack(profile, clock), peer([this](const Bytes& f) { FromPeer(f); }, options) {
        stack.onFrame = [this](const Bytes& f) {
            std::lock_guard lock(mutex_);
            pcFrames.push_back(f);
            auto bytes = pcFramer_.Encode(f);
            toPeer_.insert(toPeer_.end(), bytes.begin(), bytes.end());
        };
        if (line == Line::Codec) {
            codec_ = std::make_unique<CodecLine>(profile, stack, [this](const std::uint8_t* data, std::size_t n) {
                std::lock_guard lock(mutex_);
                toPeer_.insert(toPeer_.end(), data, data + n);
                tap_.Feed(std::span<const std::uint8_t>(data, n));
            });
        }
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
                if (codec_) {
                    codec_->FromLine(in);
                    continue;
                }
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
    // What the codec wrote, read back as frames for the tests (called under mutex_).
    peer::SerialDecoder tap_{[this](peer::SerialFrameIn&& f) { pcFrames.push_back(std::move(f.payload)); }};
    std::unique_ptr<CodecLine> codec_;
};

}  // namespace x75::test
