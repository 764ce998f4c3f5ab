// libdevlink.so's FW_ exports as the Firmware program uses them: loaded with
// dlopen, against the boot-loader emulator through the port map, on the
// library's own clock (each opening takes the boot loader's 2.1 s).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "devlink/devlink.h"
#include "devlink/loader/tests/boot_scripts.h"
#include "devlink/loader/tests/fw_exports_fixture.h"
#include "devlink/loader/tests/recording_window.h"
#include "testing/pty/pty.h"

namespace {

using namespace loader_test;

// Calls the exports one after another on one port and checks each step in three places: the record
// read back, the messages the window received, and what the emulator saw on the line. Each test
// starts with a C166 tester and no loader open; one that needs another tester calls Begin again,
// which stops the first emulator and remaps the port. The last test stands outside the fixture
// because its loader must stay open while a process ends.
class FwExports : public FwExportsFixture {
protected:
    void SetUp() override { Begin(C166Script()); }
};

// Result 1 means the port number is out of range, 2 that a valid port has no loader. Close is the
// exception: on a valid port with nothing open it returns 0.
TEST_F(FwExports, RefuseBadPortsAndMissingLoaders) {
    const FwLibrary& fw = FwLibrary::Get();
    for (std::int32_t port : {8, -1}) {
        EXPECT_EQ(fw.Open(window.Sink(), port, kRate, 1), 1);
        EXPECT_EQ(fw.Close(port), 1);
        EXPECT_EQ(fw.Download(port, "x.BIN"), 1);
        EXPECT_EQ(fw.Upload(port, "/tmp"), 1);
        EXPECT_EQ(fw.Start(port), 1);
        const Record r = Read(port);
        EXPECT_EQ(r.result, 1);
        EXPECT_EQ(r.available, -7);  // not written
    }
    EXPECT_EQ(fw.Download(kPort, "x.BIN"), 2);
    EXPECT_EQ(fw.Upload(kPort, "/tmp"), 2);
    EXPECT_EQ(fw.Start(kPort), 2);
    EXPECT_EQ(fw.Close(kPort), 0);
    const Record r = Read(kPort);
    EXPECT_EQ(r.result, 2);
    // Unlike a bad port, a valid one without a loader gets its count written, over the preset -7.
    EXPECT_EQ(r.available, 0);
    EXPECT_TRUE(window.Messages().empty());
}

TEST_F(FwExports, OpenDownloadUploadStartAndClose) {
    const FwLibrary& fw = FwLibrary::Get();
    ASSERT_EQ(fw.Open(window.Sink(), kPort, kRate, 1), 0);
    EXPECT_EQ(fw.Download(kPort, "x.BIN"), 1);  // still detecting
    const Record refused = Read(kPort);
    EXPECT_EQ(refused.result, 0);
    EXPECT_EQ(refused.pass, PASS_FAILED);
    // Three fields packed in one number: 357 x 65536 + 3 x 256 + 5 = 23397125.
    EXPECT_EQ(refused.code, 357 << 16 | 3 << 8 | 5);
    EXPECT_EQ(window.Codes(), std::vector<std::uintptr_t>{DVLC_FW_OPEN_COMM_PORT});

    // The refusal had to be read first: it is not a progress record, so this loop would have
    // stopped at it instead of waiting for the detection to end.
    const std::vector<Record> opened = RecordsUntilDone();
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].pass, PASS_OK);
    EXPECT_STREQ(opened[0].texts[0], "LINTOR");
    EXPECT_STREQ(opened[0].texts[2], "LNT166.BIN");
    EXPECT_EQ(emulator->PcBaud(), static_cast<std::uint32_t>(kRate));

    // 6000 bytes fit the tester's 8192-byte code range and end inside a block: 2 x 2048 + 1904.
    const bootemu::Bytes image = Image(6000, 7);
    const std::string path = (folder.Path() / "image.BIN").string();
    FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(image.data(), 1, image.size(), f);
    std::fclose(f);
    window.Clear();
    ASSERT_EQ(fw.Download(kPort, path.c_str()), 0);
    const std::vector<Record> downloaded = RecordsUntilDone();
    ASSERT_GE(downloaded.size(), 2u);
    EXPECT_EQ(downloaded.back().pass, PASS_OK);
    EXPECT_EQ(downloaded.back().code, 100);
    EXPECT_EQ(emulator->Written(0, image.size()), image);
    for (auto m : window.Messages()) EXPECT_EQ(m, (RecordingWindow::Message{DVLC_FW_DOWNLOAD, kPort}));

    window.Clear();  // a file that cannot be opened: wParam 0, and the loader stays usable
    // Here 0 says only that the call was taken; the failure follows as a message and a record,
    // both present on return, so no wait is needed.
    ASSERT_EQ(fw.Download(kPort, (folder.Path() / "missing.BIN").c_str()), 0);
    EXPECT_EQ(window.Messages(), (std::vector<RecordingWindow::Message>{{0, kPort}}));
    const Record notStarted = Read(kPort);
    EXPECT_EQ(notStarted.pass, PASS_FAILED);
    EXPECT_EQ(notStarted.code, 372 << 16 | 3 << 8 | 5);

    // Upload takes a folder; the file in it gets the name the tester reported when it was opened.
    ASSERT_EQ(fw.Upload(kPort, folder.Path().c_str()), 0);
    const std::vector<Record> uploaded = RecordsUntilDone();
    ASSERT_FALSE(uploaded.empty());
    EXPECT_EQ(uploaded.back().pass, PASS_OK);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "LNT166.BIN"));
    ASSERT_EQ(fw.Start(kPort), 0);
    const std::vector<Record> started = RecordsUntilDone();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].pass, PASS_OK);
    // The window was last cleared before the missing file, so this covers that attempt, the upload
    // and the start.
    EXPECT_FALSE(window.Seen(DVLC_FW_DOWNLOAD));

    window.Clear();
    EXPECT_EQ(fw.Close(kPort), 0);
    EXPECT_EQ(window.Messages(), (std::vector<RecordingWindow::Message>{{DVLC_FW_CLOSE_COMM_PORT, kPort}}));
    EXPECT_EQ(Read(kPort).result, 2);
    // Closing brings the PC's side of the line down from 57600 to 9600.
    EXPECT_EQ(emulator->PcBaud(), 9600u);
}

TEST_F(FwExports, DownloadTheNewerPartsOfAContainer) {
    Begin(ContainerScript());
    const FwLibrary& fw = FwLibrary::Get();
    ASSERT_EQ(fw.Open(window.Sink(), kPort, kRate, 1), 0);
    ASSERT_EQ(RecordsUntilDone().back().pass, PASS_OK);
    ASSERT_EQ(fw.Download(kPort, (std::string(LINTOR_FIRMWARE_FILES) + "/good.BI2").c_str()), 0);
    const std::vector<Record> records = RecordsUntilDone();
    ASSERT_GE(records.size(), 3u);
    EXPECT_EQ(records.back().pass, PASS_OK);
    EXPECT_EQ(records.back().code, 100);
    const auto startUps = emulator->StartUpBlocks();
    ASSERT_EQ(startUps.size(), 2u);
    // Parts go out from the table's last entry to its first, so part 7 arrives before part 6; the
    // second byte of each start-up block carries the part number.
    EXPECT_EQ(startUps[0][1], 7);
    EXPECT_EQ(startUps[1][1], 6);
}

// A program that ends with a loader open: its window is gone by then, so the
// library, unloading, must not post the closing message to it.
bool g_windowGone = false;

// Messages posted while the window still exists are ignored. A later one ends the process at once
// with code 3, which the parent can tell from the normal 0.
void PostToGoneWindow(void*, std::uint32_t, std::uintptr_t, std::intptr_t) {
    if (g_windowGone) std::_Exit(3);
}

// The sink is static so that it outlives this call, as the library may still use it during exit.
// The flag is set after Open, since opening may post messages legitimately.
[[noreturn]] void EndWithALoaderOpen() {
    static const MessageSink sink{nullptr, &PostToGoneWindow};
    FwLibrary::Get().Open(&sink, kPort, kRate, 1);
    g_windowGone = true;
    std::exit(0);
}

TEST(FwExportsAtExit, ALoaderLeftOpenPostsNothingWhenTheProgramEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // the child starts afresh, without this process's threads
    testing_pty::PortMapFolder map;
    testing_pty::TempFolder folder;
    map.Map(kPort, (folder.Path() / "no-device").string());
    // The exit runs in a child process, so the loader left open never exists in the test program
    // itself.
    EXPECT_EXIT(EndWithALoaderOpen(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
