#pragma once
// The threads and descriptors this process holds, from /proc/self: a line
// for each, so that a test can count them and, when a count grows, show
// which ones are new.
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

namespace process_entries {

struct Entries {
    std::vector<std::string> threads;      // "<tid> (<name>) <state>"
    std::vector<std::string> descriptors;  // "<fd> -> <target>"
};

// "<tid> (<name>) <state>" from the task's stat line; the bare tid when the
// task went before its line could be read.
inline std::string DescribeThread(const std::filesystem::path& task) {
    std::ifstream stat(task / "stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t nameEnd = line.rfind(')');
    constexpr std::size_t kStateAfterName = 2;  // ") " and then the state letter
    if (nameEnd == std::string::npos || nameEnd + kStateAfterName >= line.size()) return task.filename().string();
    return line.substr(0, nameEnd + kStateAfterName + 1);
}

inline std::string DescribeDescriptor(const std::filesystem::path& fd) {
    std::error_code error;
    const std::filesystem::path target = std::filesystem::read_symlink(fd, error);
    return fd.filename().string() + " -> " + (error ? std::string("?") : target.string());
}

// Read entry by entry, not at one instant. The descriptors include the one
// that reads their folder.
inline Entries Take() {
    namespace fs = std::filesystem;
    Entries e;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task"))
        e.threads.push_back(DescribeThread(task.path()));
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/self/fd"))
        e.descriptors.push_back(DescribeDescriptor(fd.path()));
    return e;
}

inline std::string Lines(const std::vector<std::string>& entries) {
    std::string text;
    for (const std::string& e : entries) text += "\n  " + e;
    return text;
}

}  // namespace process_entries
