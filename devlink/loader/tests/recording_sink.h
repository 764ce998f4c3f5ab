/*
 * Records events in plain vectors behind one mutex, so that a test can inspect them while a loader
 * is still raising more. An event is first stored or served according to its code, then passed to
 * the optional onEvent hook, whose result becomes the caller's answer. A refused read or write
 * returns before the hook. The query methods copy or count under the lock; a test that touches the
 * public fields directly while a loader runs on another thread has to take the mutex itself.
 */
#pragma once
// A sink in the loader job's place: it records what a device loader logs and
// raises, serves firmware data from memory and collects uploaded bytes.
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "devlink/loader/event_client.h"

namespace loader_test {

using Bytes = std::vector<std::uint8_t>;
using namespace devlink::loader;

class RecordingSink : public CKZEventClient {
public:
    struct Log {
        std::int32_t category;
        std::string text;
    };

    std::int32_t OnStringEvent(std::int32_t category, const char* text) override {
        std::lock_guard g(mutex);
        // The text is copied into a string, so the caller may reuse its buffer; it must not be
        // null.
        logs.push_back({category, text});
        return kFailure;  // as the firmware loader: log lines reach no one
    }

    std::int32_t OnEvent(std::int32_t code, std::int32_t length, void* data) override {
        std::function<std::int32_t(std::int32_t, std::int32_t, void*)> hook;
        {
            std::lock_guard g(mutex);
            // The code is noted before anything can be refused, so Count also includes refused
            // reads and writes.
            codes.push_back(code);
            const auto* bytes = static_cast<const std::uint8_t*>(data);
            switch (code) {
                case kEventSend: sent.emplace_back(bytes, bytes + length); break;
                case kEventReceived: received.emplace_back(bytes, bytes + length); break;
                // Here the length is ignored: data must point to a whole 32-bit value.
                case kEventSetBaud: bauds.push_back(*static_cast<const std::uint32_t*>(data)); break;
                case kEventProgress: progress.push_back(static_cast<const ProgressData*>(data)->value); break;
                case kEventReadFile: {
                    if (refuseRead) return kFailure;
                    auto* out = static_cast<std::uint8_t*>(data);
                    // The position moves on past the image's end. With a 1000-byte image, a first
                    // read of 2048 gives 1000 data bytes and 1048 zeros and leaves readAt at 2048.
                    for (std::int32_t i = 0; i < length; ++i, ++readAt)
                        out[i] = readAt < image.size() ? image[readAt] : 0;
                    break;
                }
                case kEventWriteFile:
                    if (refuseWrite) return kFailure;
                    written.insert(written.end(), bytes, bytes + length);
                    break;
                case kEventCloseFile: closes.push_back(*static_cast<const std::int32_t*>(data)); break;
                default: break;
            }
            // The hook is copied under the lock but called after its release, so it may block or
            // replace onEvent without holding up other threads.
            hook = onEvent;
        }
        return hook ? hook(code, length, data) : 0;
    }

    std::vector<std::int32_t> Codes() const {
        std::lock_guard g(mutex);
        return codes;
    }
    int Count(std::int32_t code) const {
        std::lock_guard g(mutex);
        int n = 0;
        for (auto c : codes) n += c == code;
        return n;
    }
    std::vector<Bytes> Sent() const {
        std::lock_guard g(mutex);
        return sent;
    }
    Bytes LastSent() const {
        std::lock_guard g(mutex);
        return sent.empty() ? Bytes{} : sent.back();
    }
    std::string LogText(std::int32_t category) const {
        std::lock_guard g(mutex);
        std::string all;
        for (const auto& l : logs)
            if (l.category == category) all += l.text;
        return all;
    }
    std::vector<Bytes> Received() const {
        std::lock_guard g(mutex);
        return received;
    }
    // Empties only codes, sent messages and logs. Received data, written bytes, the image, readAt
    // and the refusal flags survive.
    void Clear() {
        std::lock_guard g(mutex);
        codes.clear();
        sent.clear();
        logs.clear();
    }

    // Recursive, so a test that holds it can still call the query methods.
    mutable std::recursive_mutex mutex;
    std::vector<std::int32_t> codes;
    std::vector<Bytes> sent;
    std::vector<Bytes> received;
    std::vector<std::uint32_t> bauds;
    std::vector<std::int32_t> progress;
    std::vector<std::int32_t> closes;
    std::vector<Log> logs;
    Bytes image;       // served by kEventReadFile, zeros past its end
    std::size_t readAt = 0;
    Bytes written;     // collected from kEventWriteFile
    bool refuseRead = false;
    bool refuseWrite = false;
    std::function<std::int32_t(std::int32_t, std::int32_t, void*)> onEvent;
};

}  // namespace loader_test
