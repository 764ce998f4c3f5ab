/*
 * Runs a real CDravikComm against a scripted link, a file log and a manual clock, so a test plays
 * the tester by delivering signals and then looks at what was sent and reported. ConnectionTest
 * owns these parts and hands them over through Context; Open also passes the address of its
 * EventLog, which the static callback turns back into the object. Events are copied under a mutex
 * and drained with Take. ScratchHome redirects XDG_RUNTIME_DIR before a connection is opened and
 * restores it at the end.
 */
#pragma once
// A tester connection on a fake link, with every event it delivers kept.
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "devlink/connection/dravik_comm.h"
#include "devlink/tests/fake_files.h"
#include "devlink/tests/fake_link.h"
#include "platform/clock.h"
#include "testing/clock/manual_clock.h"

namespace devlink::testing {

// Holds copies, so it stays valid after the callback returns. A field that the event's type does
// not fill keeps its default.
struct KeptEvent {
    std::int32_t type = -1;
    std::int32_t kind = -1;
    std::string text;                 // connection text, or the path of type 4
    std::vector<std::uint8_t> body;   // the first bytes of a reply body
    std::int32_t saved = -1;
};

// This many bytes are copied whatever the length of the reply, so bytes past its end mean nothing
// to a test.
inline constexpr std::size_t kKeptBodyBytes = 64;

class EventLog {
public:
    static void Callback(const CommEvent* event, std::intptr_t user) {
        auto* self = reinterpret_cast<EventLog*>(user);
        KeptEvent kept;
        kept.type = event->type;
        if (event->type == COMM_CONNECTION) {
            kept.kind = event->connection.kind;
            kept.text = event->connection.text;
        } else if (event->type == COMM_FILE_ENDED) {
            kept.text = event->path;
            kept.saved = event->saved;
        } else if (event->type != COMM_CONVERSION_RECORD) {
            // A conversion record skips this branch too and is kept with its type alone.
            kept.body.assign(event->body, event->body + kKeptBodyBytes);
        }
        std::scoped_lock lock(self->mutex_);
        self->events_.push_back(kept);
    }
    std::vector<KeptEvent> Take() {
        std::scoped_lock lock(mutex_);
        // The exchange empties the log, so the next Take returns only events that came later.
        return std::exchange(events_, {});
    }

private:
    std::mutex mutex_;
    std::vector<KeptEvent> events_;
};

// A private scratch folder for the connection's own files.
class ScratchHome {
public:
    ScratchHome() {
        // mkdtemp writes the final name over the X characters, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/devlink-test-XXXXXX";
        root_ = ::mkdtemp(pattern);
        const char* old = std::getenv("XDG_RUNTIME_DIR");
        // The value is copied now because the setenv below may invalidate the pointer from getenv.
        // An empty old_ means that the variable was not set, and the destructor then removes it
        // instead of setting it to "".
        if (old != nullptr) old_ = old;
        ::setenv("XDG_RUNTIME_DIR", root_.c_str(), 1);
    }
    ~ScratchHome() {
        if (old_) ::setenv("XDG_RUNTIME_DIR", old_->c_str(), 1);
        else ::unsetenv("XDG_RUNTIME_DIR");
        std::filesystem::remove_all(root_);
    }
    std::string Folder() const { return root_ + "/lintor/"; }
    std::string Root() const { return root_; }

private:
    std::string root_;
    std::optional<std::string> old_;
};

inline constexpr std::uint8_t kPort = 3;

class ConnectionTest : public ::testing::Test {
protected:
    ConnectionContext Context(const Profile& profile = kNewBuild) {
        return ConnectionContext{profile, link, lock, FakeFiles(files), clock};
    }
    std::unique_ptr<CDravikComm> Open(std::int32_t port = kPort, const Profile& profile = kNewBuild) {
        // The constructor runs with the shared lock held; the mutex is recursive, so the same
        // thread may take it again.
        std::scoped_lock held(lock);
        return std::make_unique<CDravikComm>(Context(profile), port, nullptr, 0, &EventLog::Callback,
                                             reinterpret_cast<std::intptr_t>(&events), 0);
    }
    // A connection whose tester identified itself and accepted remote mode.
    std::unique_ptr<CDravikComm> OpenRemote() {
        link.SetPorts({kPort});
        auto comm = Open();
        link.Deliver(PC_DEVICE_INFO_I, IdentificationData(3));
        // Version 4 is what the new build requires; another number would fail the opening.
        link.Deliver(0xFC, VersionReply(4));
        // The events and frames of the opening are dropped, so a test sees only what it causes
        // itself.
        events.Take();
        link.ClearSent();
        return comm;
    }
    std::vector<std::uint8_t> LastSent() {
        const auto sent = link.Sent();
        return sent.empty() ? std::vector<std::uint8_t>{} : sent.back().data;
    }

    // Declared first, so the folder and the variable exist before the other members and outlast
    // them.
    ScratchHome home;
    FakeLink link;
    std::recursive_mutex lock;
    FileLog files;
    platform::ManualClock clock;
    EventLog events;
};

}  // namespace devlink::testing
