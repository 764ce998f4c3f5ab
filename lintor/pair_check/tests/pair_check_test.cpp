// pair-check as its own process on a folder of two libraries: a pair of one
// build loads and says its version; two builds side by side, or an empty
// file, are refused with the file, the reason and status 1.
#include <gtest/gtest.h>

#include <QString>
#include <filesystem>
#include <fstream>
#include <string>

#include "testing/pty/pty.h"
#include "testing/tool_process/tool_process.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExitUnusable = 1;
constexpr const char* kEmpty = "";  // in place of a library: an empty file

struct Case {
    const char* what;
    const char* devlink;  // the library copied in as libdevlink.so, or kEmpty
    const char* link;     // as libx75port.so
    int status;
    // What pair-check prints; FOLDER stands for the folder's path.
    const char* output;
};

std::string Replaced(std::string text, const std::string& folder) {
    const std::string mark = "FOLDER";
    for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + folder.size()))
        text.replace(at, mark.size(), folder);
    return text;
}

void Put(const char* library, const fs::path& to) {
    if (*library == '\0')
        std::ofstream(to).close();
    else
        fs::copy_file(library, to);
}

TEST(PairCheck, APairOfOneBuildLoadsTwoBuildsOrAnEmptyFileAreRefused) {
    const Case cases[] = {
        {"the new pair", NEW_DEVLINK, NEW_LINK, 0, "V3.02\n"},
        {"the old pair", OLD_DEVLINK, OLD_LINK, 0, "V2.04\n"},
        {"an old device link beside a new link library", OLD_DEVLINK, NEW_LINK, kExitUnusable,
         "FOLDER/libdevlink.so\nit is the old build (V2.04), but FOLDER/libx75port.so beside it is the new build "
         "(2.39); the two libraries of a pair come from one build\n"},
        {"a new device link beside an old link library", NEW_DEVLINK, OLD_LINK, kExitUnusable,
         "FOLDER/libdevlink.so\nit is the new build (V3.02), but FOLDER/libx75port.so beside it is the old build "
         "(2.11); the two libraries of a pair come from one build\n"},
        {"an empty device link", kEmpty, NEW_LINK, kExitUnusable, "FOLDER/libdevlink.so\nthe file is empty\n"},
        {"an empty link library", NEW_DEVLINK, kEmpty, kExitUnusable, "FOLDER/libx75port.so\nthe file is empty\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testing_pty::TempFolder folder;
        Put(c.devlink, folder.Path() / "libdevlink.so");
        Put(c.link, folder.Path() / "libx75port.so");
        const tool_process::ToolRun run =
            tool_process::RunTool(PAIR_CHECK_PROGRAM, {QString::fromStdString(folder.Path().string())}, folder.Path());
        EXPECT_FALSE(run.crashed);
        EXPECT_EQ(run.exitCode, c.status) << run.standardError.toStdString();
        EXPECT_EQ(run.standardOutput.toStdString(), Replaced(c.output, folder.Path().string()));
    }
}

}  // namespace
