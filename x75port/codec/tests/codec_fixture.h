/*
 * Lets the codec run without hardware and keeps its results for the tests to compare. Bytes fed to
 * the memory port are read by the codec's receive loop; X.75 frames then pass through the runtime
 * to the recording layer 2, while older-mode signals, status calls and traces end up in the fake
 * device. What the codec sends lands in the port's list of writes. The port has no lock, so
 * feeding it and running the receive loop belong on one thread; the device and the stack lock
 * their lists while callbacks fill them.
 */
#pragma once
// Fakes around the frame codec: the device it reports to, an in-memory
// receive buffer standing in for the COM port, and a runtime whose layer 2
// only records the frames it gets.
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "x75port/codec/new_serial_prot.h"
#include "x75port/runtime/protocol_runtime.h"
#include "x75port/serial/com_port_access.h"

namespace x75::codec_test {

using Bytes = std::vector<std::uint8_t>;

class FakeDevice : public CodecDevice {
public:
    void Trace(std::uint32_t level, const char* text) override {
        std::lock_guard lock(mutex);
        traces.emplace_back(level, text);
    }
    void OnReceiveTrace(std::uint8_t* signal, std::size_t size) override {
        // The signal must lie inside a larger buffer with kSignalHeadroom writable bytes before
        // it. Overwriting them ahead of the copy below shows that neither the signal nor the
        // codec's later work depends on their content.
        std::memset(signal - kSignalHeadroom, 0xEE, kSignalHeadroom);  // the headroom is the device's to write
        std::lock_guard lock(mutex);
        traceSignals.emplace_back(signal, signal + size);
    }
    void OnReceiveMeasProt(std::uint8_t* signal, std::size_t size) override {
        std::memset(signal - kSignalHeadroom, 0xEE, kSignalHeadroom);
        std::lock_guard lock(mutex);
        measSignals.emplace_back(signal, signal + size);
    }
    void SendLineStatus(bool framesOk, bool force) override {
        std::lock_guard lock(mutex);
        lineStatus.emplace_back(framesOk, force);
    }

    std::vector<int> ErrorCodes() {
        std::lock_guard lock(mutex);
        std::vector<int> codes;
        for (const auto& [level, text] : traces) {
            int code = 0;
            // Level 16 also carries other texts, such as the one for a frame that found no message
            // buffer. Only a text that yields a number for %d counts as a receive error, so the
            // list holds the codes in the order they were traced.
            if (level == 16 && std::sscanf(text.c_str(), "CSerialProt::OnReceiveError()[error code %d]", &code) == 1)
                codes.push_back(code);
        }
        return codes;
    }

    std::mutex mutex;
    std::vector<std::pair<bool, bool>> lineStatus;  // (framesOk, force) per call
    std::vector<std::pair<std::uint32_t, std::string>> traces;
    std::vector<Bytes> traceSignals;
    std::vector<Bytes> measSignals;
};

class MemoryPort : public ComPortAccess {
public:
    void Feed(const std::uint8_t* data, std::size_t n) {
        // Consumed bytes are erased only here, so consuming merely moves `start`. Without this
        // step the buffer would grow with each read of a long stream.
        if (start > 0) {
            buffer.erase(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(start));
            start = 0;
        }
        buffer.insert(buffer.end(), data, data + n);
    }
    void Feed(const Bytes& bytes) { Feed(bytes.data(), bytes.size()); }
    bool AccessReadBuffer(std::uint8_t* destination, std::size_t n) override {
        // A read only copies: the same bytes come again until they are consumed. `start` stays at
        // or below the buffer's size in all the methods, so the subtraction cannot wrap.
        if (failAccess || buffer.size() - start < n) return false;
        std::memcpy(destination, buffer.data() + start, n);
        return true;
    }
    std::size_t ConsumeReadBuffer(std::size_t n) override {
        // Asking to drop more than is held empties the buffer. The 0 returned then looks the same
        // as after dropping exactly the last byte.
        if (buffer.size() - start < n) {
            buffer.clear();
            start = 0;
            return 0;
        }
        start += n;
        if (start == buffer.size()) {
            buffer.clear();
            start = 0;
        }
        return buffer.size() - start;
    }
    std::size_t GetReadBufferSize() override { return buffer.size() - start; }
    void CleanComPort(bool) override {
        ++cleans;
        buffer.clear();
        start = 0;
    }
    bool SetWriteBuffer(const std::uint8_t* data, std::size_t n) override {
        // One entry per call, so a test sees how the output was divided into writes as well as its
        // bytes.
        written.emplace_back(data, data + n);
        return true;
    }
    std::uint32_t CurrentBaudRate() const override { return baud; }

    Bytes buffer;
    std::size_t start = 0;
    bool failAccess = false;
    int cleans = 0;
    std::uint32_t baud = 19200;
    std::vector<Bytes> written;
};

// A runtime whose layer 2 keeps a copy of every PDATA_I frame.
class RecordingStack : public CWin32Protos {
public:
    explicit RecordingStack(const Profile& profile = kNewBuild) : CWin32Protos(profile) {
        // The runtime keeps a plain pointer to this object, which therefore has to stay at its
        // address while messages are run.
        RegisterInstance(kSlotLayer2, this, &RecordingStack::Layer2, nullptr);
    }
    std::vector<Bytes> frames;  // read it from the thread that runs the stack
    bool keep = true;           // false: count only
    // Atomic because the pseudo-terminal benchmark polls it while the stack runs on another
    // thread. It goes up before the frame is stored, so it may briefly be ahead of `frames`.
    std::atomic<std::size_t> count{0};

    std::vector<Bytes> Frames() {
        std::lock_guard lock(mutex_);
        return frames;
    }

private:
    static void Layer2(void* object, MessageBuffer* m, void*) {
        auto* self = static_cast<RecordingStack*>(object);
        if (m->code == MSG_PDATA_I && m->msgClass == kClassCodec) {
            ++self->count;
            if (self->keep) {
                std::lock_guard lock(self->mutex_);
                self->frames.emplace_back(m->payload, m->payload + m->length);
            }
        }
        // The handler owns each message it is given, whatever its code. A buffer not freed here
        // would be missing from the pool counts that the tests check.
        self->FreeBuffer(m);
    }
    std::mutex mutex_;
};

// A serial frame as the tester sends it, built here from the wire format.
inline Bytes WireFrame(std::uint8_t type, const Bytes& payload, std::uint8_t counter = 0) {
    const std::size_t length = payload.size() + 2;
    Bytes f{0x0F, type, counter, static_cast<std::uint8_t>(length >> 8), static_cast<std::uint8_t>(length)};
    f.insert(f.end(), payload.begin(), payload.end());
    unsigned sum = 0;
    for (std::size_t i = 1; i < f.size(); ++i) sum += f[i];
    // The cast matters when the sum is already 0 mod 256: 0x100 - 0 becomes the checksum byte 0.
    f.push_back(static_cast<std::uint8_t>(0x100 - (sum & 0xFF)));
    f.push_back(0x10);
    return f;
}

}  // namespace x75::codec_test
