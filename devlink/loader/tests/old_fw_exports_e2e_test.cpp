// The old build's libdevlink.so (old_dlls/) and its FW_ exports against the
// older tester generation's boot loader on a pseudo-terminal: one
// identification byte, raw images, format-1 containers chosen by version
// keys, the 13-byte start-up block, and faults.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>

#include "devlink/loader/tests/fw_exports_fixture.h"
#include "testing/bootloader/older_records.h"

namespace {

using namespace loader_test;

constexpr std::uint8_t kKeepNewer = 0x01;
constexpr std::uint64_t kQuietMs = 2600;  // of the library's clock: longer than the detection's first wait
constexpr auto kAfterQuiet = std::chrono::milliseconds(100);

// A part's bytes as make_firmware_files.py makes them.
bootemu::Bytes ScriptPart(std::uint8_t id, std::size_t length) {
    bootemu::Bytes b(length);
    for (std::size_t i = 0; i < length; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + id * 13 + (i >> 8));
    return b;
}

std::string File(const char* name) { return std::string(LINTOR_FIRMWARE_FILES) + "/" + name; }

bootemu::BootScript OlderC166() {
    bootemu::BootScript s = C166Script();
    s.idBytes = 1;
    return s;
}

bootemu::BootScript OlderPowerPc(const std::vector<bootemu::OlderPartEntry>& parts) {
    bootemu::BootScript s;
    s.idByte = bootemu::kIdPowerPc;
    s.idBytes = 1;
    bootemu::VersionFields v;
    v.type = "LINTOR2";
    v.fileName = "LNTPPC";
    s.versionRecord = bootemu::OlderPowerPcRecord(v, parts);  // no version-two record
    return s;
}

// The 13-byte entry of a part of old_two_parts.BI2, as the file holds it.
bootemu::Bytes FileEntry(std::uint8_t id) {
    bootemu::OlderPartEntry e = id == 6 ? OlderPartOnDevice(6, 1, 2, 3) : OlderPartOnDevice(7, 2, 0, 1);
    e.checkValue = 0x12345678;
    e.options = id == 6 ? kKeepNewer : 0;
    return bootemu::OlderPartEntryBytes(e);
}

class OldFwExports : public FwExportsFixture {
protected:
    void Open() {
        ASSERT_EQ(FwLibrary::Get().Open(window.Sink(), kPort, kRate, 1), 0);
        const std::vector<Record> opened = RecordsUntilDone();
        ASSERT_EQ(opened.size(), 1u);
        ASSERT_EQ(opened[0].pass, PASS_OK);
        EXPECT_EQ(emulator->Counters().idBytesSent, 1u);
        EXPECT_EQ(emulator->PcBaud(), static_cast<std::uint32_t>(kRate));
    }
};

TEST_F(OldFwExports, OneByteIdentifiesAC166ThatLoadsRawImagesAndKeepsItsRate) {
    Begin(OlderC166());
    Open();
    const FwLibrary& fw = FwLibrary::Get();
    const bootemu::Bytes image = Image(6000, 7);
    ASSERT_EQ(fw.Download(kPort, WriteImage(image).c_str()), 0);
    const std::vector<Record> downloaded = RecordsUntilDone();
    ASSERT_FALSE(downloaded.empty());
    EXPECT_EQ(downloaded.back().pass, PASS_OK);
    EXPECT_EQ(emulator->Written(0, image.size()), image);

    ASSERT_EQ(fw.Upload(kPort, folder.Path().c_str()), 0);
    ASSERT_EQ(RecordsUntilDone().back().pass, PASS_OK);
    EXPECT_TRUE(std::filesystem::exists(folder.Path() / "LNT166.BIN"));

    // A container of format 2: refused before anything goes to the tester.
    const std::size_t framesBefore = emulator->Frames().size();
    window.Clear();
    ASSERT_EQ(fw.Download(kPort, File("good.BI2").c_str()), 0);
    EXPECT_EQ(window.Messages(), (std::vector<RecordingWindow::Message>{{0, kPort}}));
    EXPECT_EQ(Read(kPort).pass, PASS_FAILED);

    ASSERT_EQ(fw.Start(kPort), 0);
    ASSERT_EQ(RecordsUntilDone().back().pass, PASS_OK);
    // The start needs no answer: the job is done once the frame is written,
    // which may be before the tester has read it.
    EXPECT_TRUE(emulator->WaitUntil([&] { return emulator->StartArgument().has_value(); }, kCommandLimit));
    EXPECT_EQ(emulator->Frames().size(), framesBefore + 1);  // only the start

    EXPECT_EQ(fw.Close(kPort), 0);
    EXPECT_EQ(emulator->PcBaud(), static_cast<std::uint32_t>(kRate));  // the port keeps its rate
}

std::atomic<int> g_notices{0};

void CountNotice(void*, std::int32_t, std::int32_t, const char*) { ++g_notices; }

TEST_F(OldFwExports, BytesThatAreNoIdentificationCreateNothing) {
    decltype(&::SetNoticeCallback) setNotice = nullptr;
    testing_dl::Bind(testing_dl::OpenLibrary(LINTOR_DEVLINK_LIBRARY), setNotice, "SetNoticeCallback");
    setNotice(&CountNotice, nullptr);
    for (const std::uint8_t older : {0xAA, 0x55}) {
        SCOPED_TRACE(older);
        bootemu::BootScript s = OlderC166();
        s.idByte = older;
        s.idBytes = 20;
        Begin(s);
        if (older == 0x55) emulator->SendStray({0x55, 0xC0, 0xC0});  // a chunk that holds 0xC0 further on
        window.Clear();
        ASSERT_EQ(FwLibrary::Get().Open(window.Sink(), kPort, kRate, 1), 0);
        ASSERT_TRUE(emulator->WaitUntil([&] { return emulator->Counters().idBytesSent >= s.idBytes; }, kCommandLimit));
        for (std::uint64_t skipped = 0; skipped < kQuietMs; skipped += kSkipStepMs) {  // a wrongly made loader would ask
            LoaderClock().Skip(kSkipStepMs);
            std::this_thread::sleep_for(kRecordLook);
        }
        EXPECT_FALSE(emulator->WaitUntil([&] { return !emulator->Frames().empty(); }, kAfterQuiet));
        EXPECT_FALSE(emulator->Identified());
        EXPECT_TRUE(window.Messages().empty());
        EXPECT_TRUE(emulator->Frames().empty());
        FwLibrary::Get().Close(kPort);
    }
    EXPECT_EQ(g_notices.load(), 0);  // the older models' bytes bring no notice
    setNotice(nullptr, nullptr);
}

TEST_F(OldFwExports, VersionKeysChooseThePartsOfAContainer) {
    struct Case {
        const char* what;
        std::vector<bootemu::OlderPartEntry> device;
        std::vector<std::uint8_t> downloaded;  // in the order they go
    } cases[] = {
        {"same key, the other absent", {OlderPartOnDevice(6, 1, 2, 3)}, {7}},
        {"newer on the device with bit 0, the other older",
         {OlderPartOnDevice(6, 3, 0, 0), OlderPartOnDevice(7, 1, 0, 0)},
         {7}},
        {"an empty device list", {}, {7, 6}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Begin(OlderPowerPc(c.device));
        Open();
        ASSERT_EQ(FwLibrary::Get().Download(kPort, File("old_two_parts.BI2").c_str()), 0);
        const std::vector<Record> records = RecordsUntilDone();
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.back().pass, PASS_OK);
        const std::vector<bootemu::Bytes> startUps = emulator->StartUpBlocks();
        ASSERT_EQ(startUps.size(), c.downloaded.size());
        for (std::size_t i = 0; i < startUps.size(); ++i) {
            const bootemu::OlderStartUp s = bootemu::ReadOlderStartUp(startUps[i]);
            EXPECT_EQ(s.entry, FileEntry(c.downloaded[i]));
            EXPECT_EQ(s.length, c.downloaded[i] == 6 ? 3000u : 5000u);
            EXPECT_TRUE(s.restZero);
        }
        const std::uint8_t last = c.downloaded.back();  // each part is written from address 0
        const std::size_t size = last == 6 ? 3000 : 5000;
        EXPECT_EQ(emulator->Written(0, size), ScriptPart(last, size));
        FwLibrary::Get().Close(kPort);
    }
}

TEST_F(OldFwExports, FaultsAreRecoveredWithinTheRepetitionsOrFailTheCommand) {
    Begin(OlderC166());
    Open();
    const FwLibrary& fw = FwLibrary::Get();
    const bootemu::Bytes image = Image(4096, 3);
    const std::string path = WriteImage(image);
    emulator->NegativeAnswers(bootemu::Step::WriteRequest, 2);
    emulator->CorruptIncoming(bootemu::Step::WriteData, 1);
    ASSERT_EQ(fw.Download(kPort, path.c_str()), 0);
    EXPECT_EQ(RecordsUntilDone().back().pass, PASS_OK);
    EXPECT_EQ(emulator->Written(0, image.size()), image);

    emulator->NegativeAnswers(bootemu::Step::WriteRequest, 4);
    ASSERT_EQ(fw.Download(kPort, path.c_str()), 0);
    const std::vector<Record> failed = RecordsUntilDone();
    ASSERT_FALSE(failed.empty());
    EXPECT_EQ(failed.back().pass, PASS_FAILED);
    for (const Record& r : failed) EXPECT_NE(r.pass, PASS_OK);
}

}  // namespace
