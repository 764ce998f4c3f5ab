// The connection jobs with the library's real file classes: an upload
// becomes a measurement file the reader accepts, a trace a valid trace file.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "devlink/files/measure_protocol.h"
#include "devlink/tests/library_fixture.h"

namespace devlink {
namespace {

using Bytes = std::vector<std::uint8_t>;
using testing::LinkStatusData;
using testing::Reply;

constexpr std::uint8_t kReply = 0xFC;
// Two header blocks of 160 bytes each come before the protocol data.
constexpr std::size_t kVtmHeaders = 320;

// A file that cannot be opened reads as empty, so the tests assert the size of a written file
// before they index into it.
Bytes FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

Bytes Golden(const std::string& name) {
    return FileBytes(std::string(LINTOR_GOLDEN_DIR) + "/" + name);
}

// The top byte is widened to unsigned before its shift, since a byte of 0x80 or more would
// otherwise reach the sign bit of an int. The caller must make sure that at + 3 is inside the
// data.
std::uint32_t Le32(const Bytes& bytes, std::size_t at) {
    return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

class RealFiles : public testing::LibraryTest {
protected:
    // Passes the new build's real file classes where the other connection tests use fakes, so the
    // jobs here write to disk.
    RealFiles() : LibraryTest(LibraryFiles(kNewBuild)) {}
};

TEST_F(RealFiles, AnUploadBecomesAMeasurementFileTheReaderAccepts) {
    Connect();
    library.jobs.UploadTRL();
    // The list has to arrive first, because UploadTR matches its entry text against it. This reply
    // holds one entry, whose bytes 26, 12, 17, 14, 5 appear in the text below as 17.12.26 14h 05m.
    link.Deliver(kReply, Reply(0x8A, {1, 1, 1, 0, 1, 3, 0, 26, 12, 17, 14, 5}));
    Read();
    const std::string target = home.Root() + "/01.VTM";
    library.jobs.UploadTR("01 - USED    - Last Save [03] 17.12.26 14h 05m", target.c_str());
    link.Deliver(PC_MEASURE_PROTOCOL, Golden("v4_chunk1.bin"));
    // The second piece comes under a different signal code, which ends the upload; the result is
    // read only after it.
    link.Deliver(PC_MEASURE_PROTOCOL_CF_STATUS, Golden("v4_chunk2.bin"));
    const testing::ReadBuffers r = Read();
    ASSERT_EQ(r.PassA(), 1) << r.path.data();

    CMeasureProtocol reader;
    EXPECT_EQ(reader.Load(target), 1);
    EXPECT_EQ(reader.GetState(), 5);
    const Bytes written = FileBytes(target);
    const Bytes golden = Golden("v4.vtm");
    ASSERT_GE(written.size(), kVtmHeaders);
    // Only the bytes after the headers have to equal the golden file; header contents are left
    // open.
    EXPECT_EQ(Bytes(written.begin() + kVtmHeaders, written.end()), Bytes(golden.begin() + kVtmHeaders, golden.end()));
}

TEST_F(RealFiles, ATraceStartsWithTheIdentificationAndHoldsTheTestersSignals) {
    Connect();
    link.Deliver(PC_LINK_STATUS_I, LinkStatusData(1));  // the link is up; every link status ends remote mode
    EXPECT_EQ(Read().PassA(), 0);
    // A signal is a 20-byte head followed by its data, with the signal code at 16 and the data
    // length at 18. The checks on the file below rely on the same layout.
    Bytes saved(20, 0);
    saved[0] = 0x11;
    saved[1] = testing::kPort;
    saved[3] = 1;
    saved[16] = PC_DEVICE_INFO_I;
    const Bytes identification = testing::IdentificationData(3);
    saved[18] = static_cast<std::uint8_t>(identification.size());
    saved.insert(saved.end(), identification.begin(), identification.end());
    // Must be in place before TraceOn, because the trace takes this saved signal as its record 0.
    link.SetSavedSignal(saved);

    const std::string target = home.Root() + "/trace.QDV";
    library.jobs.TraceOn(target.c_str());
    ASSERT_EQ(Read().PassA(), 1);
    link.Deliver(0x60, {1, 2, 3});
    link.Deliver(0xF1, {4});
    library.jobs.TraceOff();
    ASSERT_EQ(Read().PassA(), 1);

    const Bytes file = FileBytes(target);
    ASSERT_GE(file.size(), 72u + 63u);
    EXPECT_EQ(file[0] | file[1] << 8, 72);
    EXPECT_EQ(Le32(file, 2), 10u);
    // The saved identification counts as a record beside the two signals delivered while tracing.
    EXPECT_EQ(Le32(file, 66), 3u);  // records
    const std::size_t first = Le32(file, 58);
    // The offset stored at 58 says where the records begin: after the 72-byte header and a further
    // 63 bytes, at 135.
    ASSERT_EQ(first, 72u + 63u);
    EXPECT_EQ(file[first + 16], PC_DEVICE_INFO_I);
    EXPECT_EQ(Le32(file, first + 4), 0u);  // record number
    // Records have no padding between them, so the next one starts right after the 20-byte head
    // and the data.
    const std::size_t second = first + 20 + identification.size();
    EXPECT_EQ(file[second + 16], 0x60);
    EXPECT_EQ(Le32(file, second + 4), 1u);
    // Signal 0x60 carried 3 bytes, so the third record starts 23 bytes after the second.
    EXPECT_EQ(file[second + 20 + 3 + 16], 0xF1);
    // The scratch file went with the save.
    EXPECT_TRUE(std::filesystem::is_empty(home.Folder()));
}

}  // namespace
}  // namespace devlink
