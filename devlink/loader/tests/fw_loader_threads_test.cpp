// The loader table under threads: records read while the loader's threads
// post them, and a loader closed or opened again in the middle of a download.
#include <atomic>
#include <thread>

#include "devlink/loader/loader_table.h"
#include "devlink/loader/tests/fw_loader_fixture.h"

namespace {

using namespace loader_test;
using devlink::loader::LoaderTable;

// At 2048 bytes a block this is 128 blocks, the bound used for an interrupted download below.
constexpr std::uint32_t kLargestImage = 256 * 1024;

// Drives the loader through a LoaderTable instead of the fixture's own loader pointer, which stays
// null here.
class LoaderThreads : public FwLoaderTest {
protected:
    void Begin() {
        ::setenv("LINTOR_BOOT_REPLY_C166", kReplySetting, 1);
        bootemu::BootScript script = C166Script(kLargestImage);
        script.reply[0] = 0x7E;
        script.reply[1] = 0x81;
        emulator = std::make_unique<bootemu::BootLoaderEmulator>(script);
        map.Map(kPort, emulator->SlavePath());
        emulator->Start();
        // The clock has to be set before Open, which creates the loader that runs on it.
        table.SetClock(&clock);
        ASSERT_EQ(table.Open(window.Sink(), kPort, kRate), 0);
        ASSERT_TRUE(RunUntil([&] { return window.Seen(DVLC_FW_OPEN_COMM_PORT); }));
        window.Clear();
    }
    void TearDown() override {
        // The table's loader is closed while the emulator still runs; the base class stops the
        // emulator afterwards.
        table.Close(kPort);
        FwLoaderTest::TearDown();
    }
    // Returns 0 when a record was read; r means something only then. Each text buffer has one byte
    // more than its text size, for the terminator.
    std::int32_t Read(ResultRecord& r) {
        std::int32_t available = 0;
        char texts[RESULT_TEXT_COUNT][RESULT_TEXT_SIZE + 1];
        char path[RESULT_PATH_SIZE + 1];
        std::int32_t n[8];
        devlink::RecordBuffers out{&available, {&n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7]}, {}, path};
        for (std::size_t i = 0; i < RESULT_TEXT_COUNT; ++i) out.texts[i] = texts[i];
        const std::int32_t result = table.Read(&kPort, out);
        r.PassA = n[0];
        r.ErrorCodeA = n[1];
        return result;
    }

    // Declared in the derived class, so it is destroyed before the clock and the window that its
    // loader uses.
    LoaderTable table;
};

TEST_F(LoaderThreads, RecordsAreReadWhileTheLoaderPostsThem) {
    Begin();
    ResultRecord identification;
    // Begin leaves the identification record unread. Its PASS_OK would be counted as a completion
    // of the download, so the queue is emptied first.
    while (Read(identification) == 0) {
    }
    std::atomic<bool> stop{false};
    std::atomic<int> progress{0}, completions{0};
    std::thread reader([&] {
        while (!stop.load()) {
            ResultRecord r{};
            if (Read(r) != 0) continue;
            if (r.PassA == PASS_FIRMWARE_PROGRESS) ++progress;
            if (r.PassA == PASS_OK) ++completions;
        }
    });
    ASSERT_EQ(table.Download(kPort, WriteImage("image.BIN", Image(64 * 1024, 1)).c_str()), 0);
    const bool done = RunUntil([&] { return completions.load() == 1; });
    stop = true;
    // Joined before the assertion, since leaving the test with a joinable thread would end the
    // program.
    reader.join();
    ASSERT_TRUE(done);
    // The window was cleared in Begin, so each message since then must match one record that the
    // reader took.
    EXPECT_EQ(static_cast<std::size_t>(progress.load() + completions.load()), window.Messages().size());
}

TEST_F(LoaderThreads, ClosingOrOpeningAgainMidDownloadStopsTheOldLoaderFirst) {
    for (bool reopen : {false, true}) {
        SCOPED_TRACE(reopen ? "opened again" : "closed");
        Begin();
        ASSERT_EQ(table.Download(kPort, WriteImage("image.BIN", Image(256 * 1024, 2)).c_str()), 0);
        // Two written blocks out of 128 put the close or the second opening in the middle of the
        // transfer.
        ASSERT_TRUE(RunUntil([&] { return emulator->BlocksWritten() >= 2; }));
        // Keeps reading from the table while its loader is being closed or replaced.
        std::thread reader([&] {
            ResultRecord r;
            for (int i = 0; i < 1000; ++i) Read(r);
        });
        if (reopen)
            EXPECT_EQ(table.Open(window.Sink(), kPort, kRate), 0);
        else
            EXPECT_EQ(table.Close(kPort), 0);
        reader.join();
        const std::size_t before = window.Messages().size();
        EXPECT_EQ(window.Codes().back(), static_cast<std::uintptr_t>(DVLC_FW_CLOSE_COMM_PORT));
        RunUntil([] { return false; }, 100);  // the old loader's timers would have fired by now
        EXPECT_EQ(window.Messages().size(), before);
        // Fewer than all 128 blocks shows that the download was cut off, not completed first.
        EXPECT_LT(emulator->BlocksWritten(), 128u);
        table.Close(kPort);
        emulator->Stop();
        emulator.reset();
        window.Clear();
    }
}

}  // namespace
