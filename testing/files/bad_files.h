#pragma once
// Files of the wrong kind or size where a reader expects one of its own,
// for tables of cases in the readers' tests, and a measure of the memory a
// read takes.
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>

namespace testing_files {

// How soon a reader or writer must have refused such a file, and how far
// its memory may grow meanwhile.
inline constexpr std::chrono::seconds kPromptly{1};
inline constexpr long long kFewMegabytes = 8 * 1024 * 1024;

enum class BadFile {
    Folder,
    Fifo,           // nobody writes: an open that waits never returns
    LinkToDevZero,  // endless bytes
    Empty,
    OverLimit,      // one byte more than the reader's limit
    LineFeeds30MB,  // 30 MB of bare line feeds
};

inline constexpr BadFile kAllBadFiles[] = {BadFile::Folder, BadFile::Fifo,      BadFile::LinkToDevZero,
                                           BadFile::Empty,  BadFile::OverLimit, BadFile::LineFeeds30MB};

const char* BadFileName(BadFile kind);

// Makes `path` a file of that kind; `limit` is the reader's size limit.
void MakeBadFile(BadFile kind, const std::filesystem::path& path, std::size_t limit);

// Runs `action` in a child process and returns how far its peak memory
// grew, in bytes (-1 when the child did not end normally). The child's
// peak starts at the parent's present size, so an earlier test's peak
// cannot hide the growth.
long long PeakMemoryGrowth(const std::function<void()>& action);

}  // namespace testing_files
