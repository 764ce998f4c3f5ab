// The Firmware dialog through the real libdevlink.so against the boot-loader
// emulator on a pseudo-terminal mapped as its COM port. The dialog's own
// waits run on LINTOR_TIME_SCALE; the loader's waits are the library's own,
// on real time, except that the detection's pause before the version request
// is skipped (a library built without the test clock hook waits it out).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <fcntl.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "firmware/form_firmware.h"
#include "common/library_notices.h"
#include "common/frmmsgbox.h"
#include "common/gui_time.h"
#include "devlink/loader/loader_profile.h"
#include "devlink/loader/tests/boot_scripts.h"
#include "testing/bootloader/boot_emulator.h"
#include "testing/bootloader/identified_pause.h"
#include "testing/clock/library_clock.h"
#include "testing/pty/pty.h"
#include "testing/qt/qt_test_support.h"

namespace firmware {
namespace {

constexpr int kPort = 3;
// The two seconds after the start command become 200 ms: still longer than
// the library's own 100 ms before it sends the command.
constexpr char kTimeScale[] = "0.1";
constexpr char kReplySetting[] = "7E81";
constexpr std::uint8_t kReply[2] = {0x7E, 0x81};
constexpr int kLimitMs = 20000;
constexpr std::size_t kImageSize = 6000;
constexpr std::uint32_t kMemoryEnd = 8192;
constexpr std::uint16_t kBlockSize = 2048;
constexpr std::size_t kMoreIdBytes = 40;
constexpr std::uint64_t kSkipStepMs = 100;
// The start of a .BI2 container's header.
constexpr char kContainerVendorText[] = "Dravik Firmware file. Kelmor";
constexpr std::size_t kContainerHeaderSize = 2488;

// The clock under the library for all tests of the program: real time,
// of which the detection's pause is skipped.
platform::SkipClock& LoaderClock() {
    static platform::SkipClock& clock = []() -> platform::SkipClock& {
        auto* c = new platform::SkipClock;  // never destroyed: the library keeps it
        testing_clock::SetLibraryClock(LINTOR_DEVLINK_LIBRARY, c);
        return *c;
    }();
    return clock;
}

bootemu::Bytes Image() {
    bootemu::Bytes b(kImageSize);
    for (std::size_t i = 0; i < b.size(); ++i) b[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return b;
}

bootemu::BootScript C166(std::uint16_t blockSize = kBlockSize) {
    bootemu::BootScript s;
    s.idByte = bootemu::kIdC166;
    s.reply[0] = kReply[0];
    s.reply[1] = kReply[1];
    bootemu::VersionFields v;
    v.type = "LINTOR";
    v.fileName = "LNT166";
    v.end = kMemoryEnd;
    v.blockSize = blockSize;
    s.versionRecord = bootemu::VersionRecord(v);
    return s;
}

// A PowerPC handheld with these parts, taking the `supported` ids.
bootemu::BootScript PowerPc(const std::vector<bootemu::PartEntry>& parts, std::vector<std::uint8_t> supported) {
    bootemu::BootScript s = loader_test::PowerPcScript(parts, std::move(supported));
    s.reply[0] = kReply[0];
    s.reply[1] = kReply[1];
    return s;
}

// A container of the loader's test files: good.BI2 holds parts 6 and 7,
// bad_text.BI2 a part whose identification text cannot be read.
std::filesystem::path TestFile(const char* name) { return std::filesystem::path(LINTOR_FIRMWARE_FILES) / name; }

// Why the library of this build cannot serve the dialog ("" when it can):
// the loader is always built in, so a library that does not load or lacks
// it is a fault of the build.
std::string LoaderMissing() {
    void* handle = ::dlopen(LINTOR_DEVLINK_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) return ::dlerror();
    const bool has = ::dlsym(handle, "FW_OpenCommport") != nullptr;
    ::dlclose(handle);
    return has ? "" : std::string(LINTOR_DEVLINK_LIBRARY) + " has no firmware loader";
}

class FirmwareE2E : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(LoaderMissing(), "");
        lintor::testing::EnsureApplication();
        ::setenv(lintor::kTimeScaleVariable, kTimeScale, 1);
        lintor::GuiTime::ScaleFromEnvironment();
        ::setenv("LINTOR_BOOT_REPLY_C166", kReplySetting, 1);
        ::setenv("LINTOR_BOOT_REPLY_PPC", kReplySetting, 1);
        WriteFirmware(Image());
        dll = std::make_unique<FirmwareBinding>(LINTOR_DEVLINK_LIBRARY, [](const std::string& m) { ADD_FAILURE() << m; });
        form = std::make_unique<FormFirmWare>(*dll, program.path());
        form->Load(kPort);
        notices = std::make_unique<lintor::LibraryNotices>(*dll, form.get(), kFirmwareTitle, lintor::NoticeBoxes::Modeless);
        // Not shown: painting would start Qt's own pooled threads, which
        // ThreadSanitizer cannot follow in an uninstrumented Qt.
        QObject::connect(&answerer, &QTimer::timeout, [this] { AnswerBox(); });
        answerer.start(1);
    }
    void TearDown() override {
        notices.reset();
        form.reset();
        if (emulator) emulator->Stop();
        lintor::GuiTime::SetScale(1.0);
    }
    void WriteFirmware(const bootemu::Bytes& image) {
        QFile file(program.filePath(kFirmwareFileName));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(reinterpret_cast<const char*>(image.data()), static_cast<qint64>(image.size()));
        file.close();
    }
    void Begin(bootemu::BootScript script) {
        emulator = std::make_unique<bootemu::BootLoaderEmulator>(std::move(script));
        pauseSkip.Restart();
        map.Map(kPort, emulator->SlavePath());
        emulator->Start();
        form->CommandGo->click();
    }
    // Runs the dialog's events until `done`.
    bool WaitUntil(const std::function<bool()>& done, int limitMs = kLimitMs) {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < limitMs) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (emulator) pauseSkip.Step(*emulator);
        }
        return done();
    }
    // The modal error box, answered; its prompts are kept.
    void AnswerBox() {
        QWidget* box = QApplication::activeModalWidget();
        if (box == nullptr || !box->isVisible() || box == answered_) return;
        answered_ = box;
        errors.push_back(box->findChild<QLabel*>("prompt")->text());
        QTest::mouseClick(box->findChild<QPushButton*>("command1_1"), Qt::LeftButton);
    }
    // The error box's line that names the port: the emulator's terminal, linked in the map.
    QString PortLine() const {
        return QString::fromStdString("Port: COM" + std::to_string(kPort) + " (" + emulator->SlavePath() + ")");
    }
    bool Idle() const {
        return form->UpdateState == kStateNull && form->BtnEnh1->isVisibleTo(form.get()) && form->Frame1->isHidden() &&
               form->CommandGo->text() == "Update Handheld Firmware Now!";
    }
    // No loader is left for the port.
    bool LoaderClosed() {
        LoaderRecord r;
        return dll->FW_ReadStructure(kPort, r) == 2 && dll->FW_Download(kPort, "/nonexistent") == 2;
    }

    QTemporaryDir program;
    testing_pty::PortMapFolder map;
    std::unique_ptr<bootemu::BootLoaderEmulator> emulator;
    std::unique_ptr<FirmwareBinding> dll;
    std::unique_ptr<FormFirmWare> form;
    std::unique_ptr<lintor::LibraryNotices> notices;
    bootemu::IdentifiedPauseSkip pauseSkip{LoaderClock(), devlink::loader::kNewLoader.detectFirstTimerMs, kSkipStepMs};
    QTimer answerer;
    QWidget* answered_ = nullptr;
    std::vector<QString> errors;
};

TEST_F(FirmwareE2E, AWholeUpdateWritesTheImageAndStartsIt) {
    Begin(C166());
    ASSERT_TRUE(WaitUntil([&] { return form->Label1[0]->isVisibleTo(form.get()) || !errors.empty(); }));
    ASSERT_TRUE(errors.empty()) << errors.front().toStdString();
    EXPECT_EQ(form->ProgressBar->value(), kProgressMax);
    EXPECT_EQ(form->UpdateState, kStateComplete);
    EXPECT_TRUE(form->BtnEnh1->isVisibleTo(form.get()));
    EXPECT_EQ(emulator->Written(0, kImageSize), Image());
    EXPECT_TRUE(emulator->WaitUntil([&] { return emulator->StartArgument().has_value(); }, std::chrono::seconds(5)));
    EXPECT_TRUE(LoaderClosed());
}

TEST_F(FirmwareE2E, ABlockTheBootLoaderKeepsRefusingIsErrorThreeAndTheDialogCanStartAgain) {
    Begin(C166());
    emulator->NegativeAnswers(bootemu::Step::WriteData, 1000);
    ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors.front(), "There has been an Error in the update process\nError Value = 3\n"
                              "the handheld refused what the loader sent\n" + PortLine());
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(LoaderClosed());
    form->CommandGo->click();
    EXPECT_EQ(form->UpdateState, kStateDetecting);
}

TEST_F(FirmwareE2E, AFirmwareFileThatCannotBeDownloadedIsRefusedWithItsCause) {
    const std::filesystem::path firmware = program.filePath(kFirmwareFileName).toStdString();
    bootemu::Bytes damaged(kContainerHeaderSize, 0);  // the vendor text, and nothing else of a header
    std::copy(std::begin(kContainerVendorText), std::end(kContainerVendorText), damaged.begin());
    const auto copy = [&](const char* name) { std::filesystem::copy_file(TestFile(name), firmware); };
    const bootemu::BootScript hasBothParts =
        PowerPc({bootemu::Part(6, "DravikIdStr:-v:1.2.3-c:DE"), bootemu::Part(7, "DravikIdStr:-v:2.0.1")}, {6, 7});
    // Each makes firmware.bin what the case says, after the dialog has chosen it.
    struct Case {
        const char* what;
        std::function<void()> make;
        const char* cause;
        bootemu::BootScript handheld = C166();
    } cases[] = {
        {"empty", [&] { WriteFirmware({}); }, "Error Value = 4\nthe firmware file is empty"},
        {"too large", [&] { WriteFirmware(bootemu::Bytes(kMemoryEnd + 1, 0x5A)); },
         "Error Value = 7\nthe firmware file does not fit the handheld"},
        {"vanished", [] {}, "Error Value = 4\nthe firmware file is missing"},
        {"a link to nothing", [&] { std::filesystem::create_symlink(firmware.parent_path() / "nowhere", firmware); },
         "Error Value = 4\nthe firmware file is a link to a file that does not exist"},
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(firmware.c_str(), 0600), 0); },
         "Error Value = 4\nthe firmware file is not a regular file"},
        {"a folder", [&] { std::filesystem::create_directory(firmware); },
         "Error Value = 4\nthe firmware file is a folder"},
        {"a damaged container", [&] { WriteFirmware(damaged); },
         "Error Value = 4\nthe firmware file is not a correct .BI2 file"},
        {"a container without a part for this handheld", [&] { copy("good.BI2"); },
         "Error Value = 4\nthe firmware file holds no part this handheld needs"},
        {"a container whose parts the handheld has", [&] { copy("good.BI2"); },
         "Error Value = 4\nthe handheld already has every part of the firmware file", hasBothParts},
        {"a part whose identification text cannot be read", [&] { copy("bad_text.BI2"); },
         "Error Value = 4\na part of the firmware file has an identification text that cannot be read",
         PowerPc({}, {4, 5})},
        {"a block size the loader cannot use", [&] { WriteFirmware(Image()); },
         "Error Value = 4\nthe handheld reports a block size that cannot be used", C166(/*blockSize=*/0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        answered_ = nullptr;  // a new box may take the address of the last
        std::filesystem::remove_all(firmware);
        c.make();
        if (emulator) emulator->Stop();
        Begin(c.handheld);
        ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
        EXPECT_EQ(errors.front(), QString("There has been an Error in the update process\n") + c.cause);
        EXPECT_TRUE(Idle());
        EXPECT_FALSE(form->LabelIncomplete->isVisibleTo(form.get()));  // nothing reached the handheld
        EXPECT_EQ(emulator->BlocksWritten(), 0u);
    }
}

TEST_F(FirmwareE2E, AFirmwareFileThatChangesDuringTheDownloadIsErrorThreeWithItsCause) {
    const std::string firmware = program.filePath(kFirmwareFileName).toStdString();
    struct Case {
        const char* what;
        std::function<void()> change;
    } cases[] = {
        {"truncated", [&] { std::filesystem::resize_file(firmware, kMemoryEnd / 2); }},
        {"rewritten in place, its modification time set back", [&] {
             struct stat before {};
             ASSERT_EQ(::stat(firmware.c_str(), &before), 0);
             QFile file(QString::fromStdString(firmware));
             ASSERT_TRUE(file.open(QIODevice::ReadWrite));  // no truncation: the same size
             file.write(QByteArray(kMemoryEnd, 0x55));
             file.close();
             const timespec times[2] = {before.st_atim, before.st_mtim};
             ASSERT_EQ(::utimensat(AT_FDCWD, firmware.c_str(), times, 0), 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        errors.clear();
        answered_ = nullptr;  // a new box may take the address of the last
        if (emulator) emulator->Stop();
        WriteFirmware(bootemu::Bytes(kMemoryEnd, 0x44));  // four blocks
        Begin(C166());
        ASSERT_TRUE(WaitUntil([&] { return form->UpdateState == kStateDownload || !errors.empty(); }));
        emulator->HoldReplies(true);  // the next block is read once the handheld answers
        c.change();
        emulator->ReleaseReplies();
        ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
        EXPECT_EQ(errors.front(), "There has been an Error in the update process\nError Value = 3\n"
                                  "the firmware file changed during the download\n" + PortLine());
        EXPECT_TRUE(Idle());
        EXPECT_TRUE(form->LabelIncomplete->isVisibleTo(form.get()));
        EXPECT_FALSE(form->Label1[0]->isVisibleTo(form.get())) << "never completed";
        EXPECT_NE(form->UpdateState, kStateComplete);
        EXPECT_LT(emulator->BlocksWritten(), kMemoryEnd / kBlockSize);
        EXPECT_FALSE(emulator->StartArgument().has_value()) << "the new firmware was never started";
    }
}

TEST_F(FirmwareE2E, ALostLineDuringTheDownloadIsErrorThreeWithItsCause) {
    WriteFirmware(bootemu::Bytes(kMemoryEnd, 0x66));
    Begin(C166());
    ASSERT_TRUE(WaitUntil([&] { return emulator->BlocksWritten() >= 1 || !errors.empty(); }));
    emulator->PullAdapter();
    ASSERT_TRUE(WaitUntil([&] { return !errors.empty(); }));
    EXPECT_EQ(errors.front(), "There has been an Error in the update process\nError Value = 3\n"
                              "the line to the handheld is lost\n" + PortLine());
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(form->LabelIncomplete->isVisibleTo(form.get()));
}

TEST_F(FirmwareE2E, AnAbortDuringTheDownloadSaysTheUpdateMustBeRunAgain) {
    WriteFirmware(bootemu::Bytes(kMemoryEnd, 0x33));
    Begin(C166());
    ASSERT_TRUE(WaitUntil([&] { return emulator->BlocksWritten() >= 1; }));
    form->CommandGo->click();  // abort
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(form->LabelIncomplete->isVisibleTo(form.get()));
    EXPECT_TRUE(form->LabelIncomplete->text().contains("did not complete"));
    EXPECT_TRUE(LoaderClosed());
}

TEST_F(FirmwareE2E, AnAbortDuringDetectionClosesTheLoader) {
    Begin(C166());
    ASSERT_TRUE(emulator->WaitUntil([&] { return emulator->Identified(); }, std::chrono::seconds(5)));
    form->CommandGo->click();
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(LoaderClosed());
    QTest::qWait(50);  // late answers would come now
    EXPECT_TRUE(errors.empty()) << errors.front().toStdString();
    EXPECT_TRUE(Idle());
}

TEST_F(FirmwareE2E, AnOlderModelsNoticeShowsOnceWhileTheDialogStaysResponsive) {
    bootemu::BootScript script = C166();
    script.idByte = bootemu::kIdOlderModels[1];
    Begin(script);
    ASSERT_TRUE(WaitUntil([&] { return form->findChild<lintor::frmmsgbox*>() != nullptr; }));
    // The boot loader keeps announcing itself: still one notice.
    const std::size_t sent = emulator->Counters().idBytesSent;
    ASSERT_TRUE(WaitUntil([&] { return emulator->Counters().idBytesSent > sent + kMoreIdBytes; }));
    EXPECT_EQ(form->findChildren<lintor::frmmsgbox*>().size(), 1);
    EXPECT_TRUE(form->findChild<lintor::frmmsgbox*>()->isVisible());
    form->CommandGo->click();  // the abort works beneath the box
    EXPECT_TRUE(Idle());
    EXPECT_TRUE(LoaderClosed());
    EXPECT_TRUE(errors.empty());
}

}  // namespace
}  // namespace firmware
