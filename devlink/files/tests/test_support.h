/*
 * Gives the tests a view of files on disk that does not pass through the trace class. Files are
 * read whole into Bytes, and ParseTrace walks such a buffer from the front with U16 and U32,
 * stopping at the first mismatch. An empty error therefore means that header, head rows, records
 * and index agree with one another. A TempDir removes its folder when it is destroyed, so tests
 * declare it before the objects that write there.
 */
#pragma once
// Helpers of the file tests: a scratch folder, golden files, a notifier that
// records what it is asked to show, a file-size limit that makes writes fail
// part-way, and an independent reader of trace files.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "devlink/files/notifier.h"
#include "testing/files/file_size_limit.h"

namespace devlink::testing {

using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, the same as an empty file.
inline Bytes ReadBytes(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

inline void WriteBytes(const std::filesystem::path& path, const Bytes& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline Bytes Golden(const std::string& name) {
    const Bytes bytes = ReadBytes(std::filesystem::path(LINTOR_GOLDEN_DIR) / name);
    // EXPECT lets the test go on, as ASSERT cannot be used in a function that returns a value.
    EXPECT_FALSE(bytes.empty()) << "missing golden file " << name;
    return bytes;
}

class TempDir {
public:
    TempDir() {
        // mkdtemp replaces the X's in place, so it needs a writable buffer.
        std::string pattern = (std::filesystem::temp_directory_path() / "devlink-files-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data()) ? pattern : std::string();
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload reports failure without throwing out of the destructor.
        std::filesystem::remove_all(path_, ec);
    }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

struct RecordingNotifier : Notifier {
    struct Box {
        std::string text;
        BoxIcon icon;
    };
    std::vector<Box> boxes;
    std::vector<std::string> beeps;
    void ShowMessage(std::string_view text, BoxIcon icon) override { boxes.push_back({std::string(text), icon}); }
    void Beep(std::string_view why) override { beeps.emplace_back(why); }
};

using testing_files::FileSizeLimit;

// Low byte first: 78 56 34 12 reads as 0x12345678. The top byte is cast before the shift because
// it would otherwise be a signed int. There is no bounds check, so callers test the size
// beforehand.
inline std::uint32_t U32(const Bytes& b, std::size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<std::uint32_t>(b[at + 3]) << 24;
}
inline std::uint16_t U16(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | b[at + 1] << 8); }

// A trace file read by its layout alone; `error` names the first fault found.
struct TraceView {
    std::string error;
    std::uint32_t records = 0;
    std::uint16_t headRows = 0;
    std::uint64_t firstRecord = 0;
    std::uint64_t indexPosition = 0;
    std::vector<std::uint64_t> recordStarts;                       // by number
    std::vector<std::pair<std::uint64_t, std::uint32_t>> index;  // position, record
};

inline TraceView ParseTrace(const Bytes& f) {
    TraceView v;
    constexpr std::size_t kHeader = 72, kRow = 63;
    if (f.size() < kHeader) return v.error = "short header", v;
    if (U16(f, 0) != kHeader || U32(f, 2) != 10) return v.error = "bad header size or version", v;
    v.indexPosition = U32(f, 50) | static_cast<std::uint64_t>(U32(f, 54)) << 32;
    v.firstRecord = U32(f, 58) | static_cast<std::uint64_t>(U32(f, 62)) << 32;
    v.records = U32(f, 66);
    v.headRows = U16(f, 70);
    std::size_t at = kHeader;
    for (int r = 0; r < v.headRows; ++r, at += kRow)
        if (at + kRow > f.size() || U16(f, at) != kRow || f[at + kRow - 1] != 3) return v.error = "bad head row", v;
    // Without records the header's first record position is 0, so it is compared only when there
    // are some.
    if (v.records > 0 && v.firstRecord != at) return v.error = "first record position", v;
    for (std::uint32_t n = 0; n < v.records; ++n) {
        if (at + 20 > f.size()) return v.error = "record past the end", v;
        if (U32(f, at + 4) != n) return v.error = "record number " + std::to_string(n), v;
        v.recordStarts.push_back(at);
        at += 20 + U16(f, at + 18);
    }
    // After the walk `at` is the end of the last record, where the index must begin. A file that
    // was not closed still has 0 here and fails.
    if (v.indexPosition != at) return v.error = "index position", v;
    if (at + 6 > f.size() || f[at] != 2 || f[at + 5] != 3) return v.error = "bad index marks", v;
    const std::uint32_t n = U32(f, at + 1);
    if (at + 6 + 12ull * n != f.size()) return v.error = "index size", v;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t e = at + 6 + 12 * i;
        v.index.emplace_back(U32(f, e) | static_cast<std::uint64_t>(U32(f, e + 4)) << 32, U32(f, e + 8));
    }
    // The entry for record k holds the start of record k + 1. If k is the last record, that is the
    // index itself: with 51 records, entry 50 must equal indexPosition.
    for (const auto& [pos, k] : v.index)
        if (k + 1 >= v.recordStarts.size() ? pos != v.indexPosition : pos != v.recordStarts[k + 1])
            return v.error = "index entry for record " + std::to_string(k), v;
    return v;
}

}  // namespace devlink::testing
