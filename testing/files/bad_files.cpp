/*
 * Makes files that a reader should cope with, and measures how much memory an action needs.
 * MakeBadFile creates the chosen kind at a path, with BadFileName giving its label.
 * PeakMemoryGrowth runs the action in a forked child and gets the figure back through a pipe, so
 * earlier peaks of the test process do not hide the growth and the action's changes to memory stay
 * in the child.
 */
#include "testing/files/bad_files.h"

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <string>

namespace testing_files {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kLineFeedBytes = 30u * 1000 * 1000;
constexpr std::size_t kWriteChunk = 1 << 20;
constexpr int kPipeRead = 0, kPipeWrite = 1;

void WriteFilled(const fs::path& path, std::size_t size, char c) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) throw std::runtime_error("cannot make " + path.string());
    const std::string chunk(kWriteChunk, c);
    // Writes whole chunks and then the rest: 30,000,000 bytes are 28 chunks of 1,048,576 and a
    // last one of 639,872. A size of 0 writes nothing and leaves an empty file.
    for (std::size_t done = 0; done < size; done += chunk.size())
        std::fwrite(chunk.data(), 1, std::min(chunk.size(), size - done), f);
    std::fclose(f);
}

long PeakKb() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    // On Linux this is the highest resident size so far in kilobytes; it never falls, so memory
    // already freed still counts.
    return usage.ru_maxrss;
}

}  // namespace

const char* BadFileName(BadFile kind) {
    switch (kind) {
        case BadFile::Folder: return "Folder";
        case BadFile::Fifo: return "Fifo";
        case BadFile::LinkToDevZero: return "LinkToDevZero";
        case BadFile::Empty: return "Empty";
        case BadFile::OverLimit: return "OverLimit";
        case BadFile::LineFeeds30MB: return "LineFeeds30MB";
    }
    return "?";
}

void MakeBadFile(BadFile kind, const fs::path& path, std::size_t limit) {
    fs::create_directories(path.parent_path());
    switch (kind) {
        case BadFile::Folder: fs::create_directory(path); break;
        case BadFile::Fifo:
            if (::mkfifo(path.c_str(), 0600) != 0) throw std::runtime_error("cannot make a FIFO");
            break;
        case BadFile::LinkToDevZero: fs::create_symlink("/dev/zero", path); break;
        case BadFile::Empty: WriteFilled(path, 0, '\n'); break;
        // One byte more than the limit, the smallest size that is too large.
        case BadFile::OverLimit: WriteFilled(path, limit + 1, ' '); break;
        case BadFile::LineFeeds30MB: WriteFilled(path, kLineFeedBytes, '\n'); break;
    }
}

// Returns bytes, or -1 when the pipe, the fork or the child fails.
long long PeakMemoryGrowth(const std::function<void()>& action) {
    int fds[2];
    if (::pipe(fds) != 0) return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[kPipeRead]);
        const long before = PeakKb();
        action();
        const long long growth = (PeakKb() - before) * 1024LL;
        (void)!::write(fds[kPipeWrite], &growth, sizeof growth);
        ::_exit(0);
    }
    ::close(fds[kPipeWrite]);
    long long growth = -1;
    // A child that dies early closes its end of the pipe, so the read returns 0 instead of
    // blocking. This works because the parent has closed its own write end.
    if (child < 0 || ::read(fds[kPipeRead], &growth, sizeof growth) != sizeof growth) growth = -1;
    ::close(fds[kPipeRead]);
    int status = 0;
    // Reaps the child so that no zombie is left, and gets the exit status that the result depends
    // on.
    if (child > 0) ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? growth : -1;
}

}  // namespace testing_files
