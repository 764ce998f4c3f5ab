#pragma once
// A whole device-link library on a fake link: the job API, the handle
// functions, the event translation and the jobs, with a sink for messages.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "devlink/entry/library_instance.h"
#include "devlink/tests/connection_fixture.h"
#include "devlink/tests/record_buffers.h"
#include "devlink/tests/recording_sink.h"
#include "testing/clock/manual_clock.h"

namespace devlink::testing {

class LibraryTest : public ::testing::Test {
protected:
    // The library's file objects are recording fakes unless a fixture gives others.
    LibraryTest() : LibraryTest(std::nullopt) {}
    explicit LibraryTest(std::optional<FileFactory> realFiles, const Profile& profile = kNewBuild)
        : profile_(profile), library(api, profile, link, realFiles ? std::move(*realFiles) : FakeFiles(files), clock) {}

    void SetUp() override { api.TestThread(sink.Sink()); }
    // The handle list does not own its connections: the session's end closes them.
    void TearDown() override { api.EndTestThread(); }

    // Hands the translation one event carrying `body` (zero after it).
    void Event(std::int32_t type, const std::vector<std::uint8_t>& body) {
        std::array<std::uint8_t, COMM_REPLY_BODY_SIZE> buffer{};
        std::copy(body.begin(), body.end(), buffer.begin());
        CommEvent event{};
        event.type = type;
        event.body = buffer.data();
        library.translator.OnEvent(&event);
    }
    void Connection(std::int32_t kind, const char* text = "") {
        CommEvent event{};
        event.type = COMM_CONNECTION;
        event.connection.kind = kind;
        std::strncpy(event.connection.text, text, COMM_TEXT_SIZE - 1);
        library.translator.OnEvent(&event);
    }

    ReadBuffers Read() {
        ReadBuffers buffers;
        EXPECT_EQ(api.ReadStructure(buffers.Targets()), kRecordDelivered);
        return buffers;
    }
    bool QueueEmpty() { return api.Results().Count() == 0; }
    std::vector<PostedMessage> Messages() { return sink.Messages(); }

    // Opens the tester on kPort through RequestOpenCommport and brings it into remote mode.
    void Connect() {
        link.SetPorts({kPort});
        library.jobs.RequestOpenCommport(kPort);
        link.Deliver(PC_DEVICE_INFO_I, IdentificationData(3));
        link.Deliver(0xFC, VersionReply(static_cast<std::uint8_t>(profile_.testerProtocolVersion)));
        ASSERT_EQ(Read().PassA(), PASS_OK);
        ASSERT_EQ(api.CurrentJob(), DVLC_NONE);
        link.ClearSent();
    }
    // The reply body of the running command: sequence, code, then `rest`.
    std::vector<std::uint8_t> Answer(std::uint8_t code, std::vector<std::uint8_t> rest = {}) {
        auto* comm = library.handles.Find(api.State().connection);
        std::vector<std::uint8_t> body{comm != nullptr ? comm->Sequence() : std::uint8_t{1}, code};
        body.insert(body.end(), rest.begin(), rest.end());
        return Reply(0x88, body);
    }

    const Profile& profile_;
    ScratchHome home;
    JobApi api;
    FakeLink link;
    FileLog files;
    platform::ManualClock clock;
    DevlinkLibrary library;
    RecordingSink sink;
};

}  // namespace devlink::testing
