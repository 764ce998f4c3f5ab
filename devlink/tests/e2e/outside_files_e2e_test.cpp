// The two files the library opens while it holds its global lock, the port
// log and a saved trace, each put where something else than a regular file
// stands: the library neither waits nor writes into it, and answers the
// next request at once.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "devlink/tests/e2e/session_fixture.h"
#include "testing/files/bad_files.h"

namespace devlink::e2e {
namespace {

namespace fs = std::filesystem;
using testing_files::BadFile;
using testing_files::kPromptly;

class OutsideFilesE2E : public SessionTest, public ::testing::WithParamInterface<BadFile> {
protected:
    // Makes `path` the kind of file under test; a FIFO gets a reader, so
    // that an open for writing would succeed and a write would land there.
    void Make(const fs::path& path) {
        testing_files::MakeBadFile(GetParam(), path, 0);
        if (GetParam() == BadFile::Fifo) readers_.push_back(::open(path.c_str(), O_RDONLY | O_NONBLOCK));
    }
    // The file is still what it was made, and nothing was written into it.
    void ExpectUntouched(const fs::path& path) {
        const auto status = fs::symlink_status(path);
        switch (GetParam()) {
            case BadFile::Fifo: EXPECT_EQ(status.type(), fs::file_type::fifo); break;
            case BadFile::Folder: EXPECT_EQ(status.type(), fs::file_type::directory); break;
            case BadFile::LinkToDevZero: EXPECT_EQ(fs::read_symlink(path), "/dev/zero"); break;
            default: FAIL() << "not a case of this test";
        }
    }
    void TearDown() override {
        SessionTest::TearDown();
        for (int fd : readers_) {
            char byte = 0;
            EXPECT_LE(::read(fd, &byte, 1), 0) << "nothing reached a FIFO";
            ::close(fd);
        }
    }

private:
    std::vector<int> readers_;
};

TEST_P(OutsideFilesE2E, ThePortLogAndASavedTraceRefuseItWithoutHoldingTheLibrary) {
    const fs::path log = files.Path() / "lintor" / ("COM_" + std::to_string(kSessionPort) + ".LOG");
    Make(log);
    ASSERT_EQ(Open().PassA(), PASS_OK) << "the port opens without its log";

    const fs::path target = files.Path() / "saved.QDV";
    Make(target);
    lib.TraceOn(target.c_str());
    ASSERT_EQ(Job(DVLC_TRACE_ON).PassA(), PASS_OK);
    const auto start = std::chrono::steady_clock::now();
    lib.TraceOff();
    EXPECT_EQ(Job(DVLC_TRACE_OFF, kPromptly).PassA(), PASS_FAILED);
    lib.RequestDLLVersion();
    EXPECT_EQ(Job(DVLC_DLL_VERSION, kPromptly).PassA(), PASS_OK) << "the library answers the next request";
    EXPECT_LT(std::chrono::steady_clock::now() - start, kPromptly);
    lib.DetectLine();
    EXPECT_EQ(Job(DVLC_DETECTED_LINE).PassA(), PASS_OK) << "the link still works";

    ExpectUntouched(log);
    ExpectUntouched(target);
}

INSTANTIATE_TEST_SUITE_P(Kinds, OutsideFilesE2E,
                         ::testing::Values(BadFile::Fifo, BadFile::Folder, BadFile::LinkToDevZero),
                         [](const ::testing::TestParamInfo<BadFile>& kind) {
                             return std::string(testing_files::BadFileName(kind.param));
                         });

}  // namespace
}  // namespace devlink::e2e
