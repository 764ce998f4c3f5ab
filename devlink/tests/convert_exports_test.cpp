// The replay converter through libdevlink.so's exports: hand-built files in
// both formats, each replayed to its end, give the record lists kept in
// golden/convert/ (LINTOR_UPDATE_GOLDEN=1 rewrites them after a deliberate change).
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "devlink/devlink.h"
#include "devlink/tests/protocol_files.h"
#include "devlink/tests/record_buffers.h"
#include "devlink/tests/recording_sink.h"

namespace devlink {
namespace {

using testing::Block;
using testing::ReadBuffers;

// Binds the exports by name from the built library, so the tests call what a program loading it
// would get. A failed load or a missing name leaves its pointer null, and Bound() reports that.
struct Exports {
    // RTLD_NOW resolves every undefined symbol here, so a library with a missing dependency fails
    // to load instead of failing in the middle of a test.
    Exports() : handle(dlopen(DEVLINK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {
        // dlsym must not see the null handle: glibc takes it as RTLD_DEFAULT and would search the
        // whole process for the names.
        if (handle == nullptr) return;
        // The pointer types come from the declarations in devlink.h, because dlsym returns an
        // untyped address and checks no signature.
        testThread = reinterpret_cast<decltype(testThread)>(dlsym(handle, "TestThread"));
        endTestThread = reinterpret_cast<decltype(endTestThread)>(dlsym(handle, "EndTestThread"));
        readStructure = reinterpret_cast<decltype(readStructure)>(dlsym(handle, "ReadStructure"));
        convert = reinterpret_cast<decltype(convert)>(dlsym(handle, "ConvertVtm2Lnt"));
        doConvert = reinterpret_cast<decltype(doConvert)>(dlsym(handle, "DoConvertVtm2Lnt"));
        layer1 = reinterpret_cast<decltype(layer1)>(dlsym(handle, "Layer1"));
        setNoticeCallback = reinterpret_cast<decltype(setNoticeCallback)>(dlsym(handle, "SetNoticeCallback"));
    }
    ~Exports() {
        if (handle != nullptr) dlclose(handle);
    }
    bool Bound() const {
        return testThread && endTestThread && readStructure && convert && doConvert && layer1 && setNoticeCallback;
    }

    void* handle;
    decltype(&::TestThread) testThread = nullptr;
    decltype(&::EndTestThread) endTestThread = nullptr;
    decltype(&::ReadStructure) readStructure = nullptr;
    decltype(&::ConvertVtm2Lnt) convert = nullptr;
    decltype(&::DoConvertVtm2Lnt) doConvert = nullptr;
    decltype(&::Layer1) layer1 = nullptr;
    decltype(&::SetNoticeCallback) setNoticeCallback = nullptr;
};

// Each test builds one text log: Convert and Do write the call with its answer, Fetch adds the
// records that the call produced, and ExpectGolden compares the whole. The order of calls is
// therefore part of what is checked.
class ConvertExports : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(lib.Bound()) << dlerror();
        lib.testThread(sink.Sink());
        char pattern[] = "/tmp/devlink-convert-XXXXXX";
        // mkdtemp replaces the X characters in place, so the pattern has to be a writable array;
        // folder keeps a copy after the array is gone.
        folder = ::mkdtemp(pattern);
    }
    void TearDown() override {
        // The session ends while the sink still exists. Members are destroyed in reverse order, so
        // the sink goes before lib unloads the library.
        lib.endTestThread();
        std::filesystem::remove_all(folder);
    }

    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) {
        const std::string path = folder + "/" + name;
        testing::WriteBytes(path, bytes);
        return path;
    }

    // One line per record fetched since the last call, with the message that announced it.
    void Fetch() {
        const auto messages = sink.Messages();
        for (;;) {
            // Fresh buffers for each record keep texts of the previous one from showing up in this
            // one's line.
            ReadBuffers r;
            std::array<char*, RESULT_TEXT_COUNT> t{};
            for (std::size_t i = 0; i < t.size(); ++i) t[i] = r.texts[i].data();
            auto& n = r.numbers;
            // The four pairs in n are pass and code for A to D. Any answer other than 0 means that
            // no record was taken and ends the loop.
            if (lib.readStructure(&r.available, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], t[0], t[1],
                                  t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], r.path.data()) != 0)
                break;
            // Records and messages are matched by position, one message to a record. at() throws
            // if a record was never announced, which fails the test.
            const auto& m = messages.at(fetched++);
            char head[96];
            std::snprintf(head, sizeof head, "  [w=0x%lX l=%ld] pass=%d code=0x%X", static_cast<unsigned long>(m.wParam),
                          static_cast<long>(m.lParam), n[0], static_cast<unsigned>(n[1]));
            log << head;
            // Pair A is in the head already; the others appear only when one of their numbers is
            // set. With i = 2 the letter is 'A' + 1, so B, and i = 6 gives D.
            for (std::size_t i = 2; i < n.size(); i += 2)
                if (n[i] != 0 || n[i + 1] != 0) log << " pass" << char('A' + i / 2) << '=' << n[i] << '/' << n[i + 1];
            // strnlen stops at the buffer's end, so a path that fills it without a terminator is
            // still read within bounds.
            const std::string path(r.path.data(), ::strnlen(r.path.data(), r.path.size()));
            if (!r.Text(8).empty()) log << " kind=" << r.Text(8) << " j=" << r.Text(9) << " \"" << path << '"';
            for (std::size_t i = 0; i < 8; ++i)
                if (!r.Text(i).empty()) log << ' ' << char('A' + i) << "=\"" << r.Text(i) << '"';
            log << '\n';
        }
    }
    // The log gets the label and not the path, since the folder's random name would make the
    // golden list differ on each run.
    std::int32_t Convert(const char* path, const char* shown) {
        const std::int32_t result = lib.convert(path);
        log << "ConvertVtm2Lnt(" << shown << ") -> " << result << '\n';
        Fetch();
        return result;
    }
    std::int32_t Do(std::int32_t action) {
        const std::int32_t result = lib.doConvert(action, 0);
        log << "DoConvertVtm2Lnt(" << action << ", 0) -> " << result << '\n';
        Fetch();
        return result;
    }
    // Converts the file and takes records until the end record, then asks once more.
    void Replay(const std::string& path) {
        // An answer of 1 means there is more to ask for. The loop's last call logs the other
        // answer with its record; a file refused at the start skips the loop.
        if (Convert(path.c_str(), "file") == 1)
            while (Do(CONVERT_NEXT) == 1) {
            }
        Do(CONVERT_NEXT);
    }

    void ExpectGolden(const std::string& name) {
        const std::string golden = std::string(LINTOR_CONVERT_GOLDEN_DIR) + "/" + name + ".txt";
        // The temporary stream closes at the end of this statement, so the read below sees the new
        // text and an update run passes. A golden file that doesn't exist reads as empty and fails
        // the comparison.
        if (std::getenv("LINTOR_UPDATE_GOLDEN") != nullptr) std::ofstream(golden) << log.str();
        std::ifstream in(golden);
        std::stringstream kept;
        kept << in.rdbuf();
        EXPECT_EQ(log.str(), kept.str()) << "golden list " << golden;
    }

    Exports lib;
    testing::RecordingSink sink;
    std::string folder;
    std::ostringstream log;
    // Index of the next message not yet matched to a record; it runs on across calls because the
    // sink's list is read from its beginning each time.
    std::size_t fetched = 0;
};

// Blocks of the emulator's complete stored test in upload order, `change` applied to the block of `id`.
template <typename Change>
std::vector<Block> Blocks(std::vector<std::uint8_t> ids, std::uint8_t id = 0, Change change = [](Block&) {}) {
    auto all = testing::CompleteBlocks();
    std::vector<Block> out;
    for (const auto& stored : emulator::CompleteStoredBlocks()) {
        const std::uint8_t which = stored.bytes[0];
        // The ids only filter: the order stays that of the stored test, whatever order the caller
        // lists them in.
        if (std::find(ids.begin(), ids.end(), which) == ids.end()) continue;
        // A copy is changed, one for each stored entry that passes the filter.
        Block block = all[which];
        if (which == id) change(block);
        out.push_back(block);
    }
    return out;
}
// A default argument can't tell the compiler the type of Change, so calls without a change need
// this overload. Its id 0 goes with a change that does nothing.
std::vector<Block> Blocks(std::vector<std::uint8_t> ids) {
    return Blocks(ids, 0, [](Block&) {});
}
const std::vector<std::uint8_t> kAll{1, 3, 5, 32, 33, 34, 37};

TEST_F(ConvertExports, ACompleteVersion5File) {
    Replay(Write("complete.vtm", testing::StructureFile(Blocks(kAll))));
    ExpectGolden("complete_v5");
}

TEST_F(ConvertExports, AVersion4FileWithBlocksMissing) {
    // Blocks 3, 32, 34 and 37 are left out, so the list shows what a replay gives without them.
    Replay(Write("missing.vtm", testing::MeasurementFile(Blocks({1, 5, 33}))));
    ExpectGolden("v4_blocks_missing");
}

TEST_F(ConvertExports, NoConfigurationBlockEndsAfterTheDate) {
    Replay(Write("noconfig.vtm", testing::StructureFile(Blocks({1, 3, 5, 32, 34, 37}))));
    ExpectGolden("no_configuration");
}

TEST_F(ConvertExports, BlocksTooShortForTheirValuesCountAsAbsent) {
    // One byte short of the last value read: the access block's layer 2
    // mode, the service block's last cause, the bit error block's last percentage.
    std::vector<Block> blocks = Blocks(kAll);
    for (Block& b : blocks) {
        // Two bytes keep the id and the access code in b[1] but drop the layer 2 mode in b[2]. In
        // the same way 33 and 71 bytes end just before b[33] and b[71].
        if (b[0] == 3) b.resize(2);
        if (b[0] == 32) b.resize(33);
        if (b[0] == 37) b.resize(71);
    }
    Replay(Write("short.vtm", testing::StructureFile(blocks)));
    ExpectGolden("short_blocks");
}

TEST_F(ConvertExports, EdgeCasesOfTheBlocks) {
    std::vector<Block> blocks = Blocks(kAll);
    for (Block& b : blocks) {
        if (b[0] == 3) b[1] = 7;  // an access code of no name
        if (b[0] == 33) {
            const std::string number = "123456789012345678901234567890";
            b[1] = static_cast<std::uint8_t>(number.size());  // past 25: the first 24 characters
            // The length byte says 30, yet only 25 characters are written, to b[2] through b[26],
            // so the bytes after them keep their values.
            std::copy(number.begin(), number.begin() + 25, b.begin() + 2);
            b[53] = 19;  // past the service kinds
        }
        if (b[0] == 37) b[12] = 1;  // channel B1
    }
    Replay(Write("edges.vtm", testing::StructureFile(blocks)));
    // These blocks carry the changes made above, so the second file differs from the first only in
    // b[12]. Both replays go into one golden list.
    for (Block& b : blocks)
        if (b[0] == 37) b[12] = 0;  // no channel
    Replay(Write("nochannel.vtm", testing::StructureFile(blocks)));
    ExpectGolden("edge_cases");
}

TEST_F(ConvertExports, FailedResultsOfTheBlocks) {
    std::vector<Block> blocks = Blocks(kAll);
    for (Block& b : blocks) {
        if (b[0] == 3) b[1] = 3, b[2] = 5;  // unknown access, layer 2 mode past ERROR
        // Entries of two bytes start at b[2], so entry 24 is at b[50] and entry 33 at b[68].
        if (b[0] == 34) b[2 + 2 * 24] = 'x', b[2 + 2 * 33] = 'x';  // held result failed; unknown status
        if (b[0] == 37) b[2] = 1, b[3] = 0x22;  // the bit error test failed
    }
    Replay(Write("failed.vtm", testing::StructureFile(blocks)));
    ExpectGolden("failed_results");
}

// Notices given while a test runs, for its log.
void LogNotice(void* context, std::int32_t kind, std::int32_t icon, const char* text) {
    *static_cast<std::ostringstream*>(context) << "  notice kind=" << kind << " icon=" << icon << " \"" << text << "\"\n";
}

TEST_F(ConvertExports, FilesThatCannotBeConverted) {
    // A notice given inside a call is logged before that call's own line, which is written after
    // the call returns.
    lib.setNoticeCallback(LogNotice, &log);
    // A structure-file header of version 2 goes to the older reader, which refuses it.
    Convert(Write("v2header.vtm", testing::StructureFile(Blocks(kAll), 0x00020000)).c_str(), "version 2 header");
    std::vector<std::uint8_t> version9 = testing::MeasurementFile(Blocks(kAll));
    // Nothing else in the file is changed, so the answer depends on the version alone.
    version9[320] = 9;
    Convert(Write("version9.vtm", version9).c_str(), "protocol version 9");
    Convert((folder + "/missing.vtm").c_str(), "missing file");
    Convert(Write("short.vtm", std::vector<std::uint8_t>(41, 0)).c_str(), "41 bytes");
    Convert(nullptr, "null");
    // After five failed starts this shows the answer to a request with no conversion running.
    Do(CONVERT_NEXT);
    lib.setNoticeCallback(nullptr, nullptr);
    ExpectGolden("cannot_convert");
}

TEST_F(ConvertExports, DiscardRefusalsAndUnknownActions) {
    const std::string path = Write("complete.vtm", testing::StructureFile(Blocks(kAll)));
    Convert(path.c_str(), "file");
    Do(CONVERT_NEXT);
    // The same valid file is used again, so the running conversion is the only reason left to
    // refuse it.
    Convert(path.c_str(), "file while converting");
    // Another job's export is called in the middle of the conversion; what it puts in the queue is
    // logged by the Fetch below.
    lib.layer1();
    log << "Layer1()\n";
    Fetch();
    Do(7);
    Do(CONVERT_DISCARD);
    Do(CONVERT_NEXT);
    // Discarding has to leave the converter ready for a new start, not only stop the old one.
    Convert(path.c_str(), "file after discarding");
    Do(CONVERT_DISCARD);
    ExpectGolden("answers");
}

}  // namespace
}  // namespace devlink
