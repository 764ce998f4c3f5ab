// pair-check: loads the device-link library pair of one folder in a process
// of its own and prints the version the pair answers, so that Lintor can try
// a pair before it copies it into the program folder. A file that is not a
// library for this computer, or a library that crashes, ends only this
// process.
//
//   pair-check FOLDER
//
// Exit 0: the pair loaded and both come from one build; stdout holds the
//         device link's version text.
// Exit 1: it did not, the device link lacks a function that Lintor or the
//         Firmware program calls, or the two libraries come from two builds
//         (or one whose build cannot be told); stdout holds the unusable
//         file, then the reason.
// Exit 2: wrong arguments.
#include <dlfcn.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "devlink/devlink.h"
#include "lintor/pair_check/pair_build.h"
#include "x75port/x75port.h"
#include "common/devlink_by_name.h"
#include "lintor_version.h"

namespace {

constexpr int kExitUnusable = 1;
constexpr const char* kLinkVersionExport = "Version";  // the link library's build number
constexpr int kExitUsage = 2;
constexpr const char* kUsage =
    "Usage: pair-check FOLDER\n"
    "       pair-check --help | --version\n"
    "Loads FOLDER/libx75port.so and FOLDER/libdevlink.so and prints the version\n"
    "the device link answers when both come from one build; on failure prints\n"
    "the unusable file and why.\n";

int Unusable(const std::string& file, const std::string& reason) {
    std::printf("%s\n%s\n", file.c_str(), reason.c_str());
    return kExitUnusable;
}

template <class Fn>
Fn Bound(void* library, lintor::LintorExport id) {
    return reinterpret_cast<Fn>(dlsym(library, lintor::ExportName(id)));
}

void IgnorePost(void*, std::uint32_t, std::uintptr_t, std::intptr_t) {}

int CheckPair(const std::string& folder) {
    const std::string link = folder + "/libx75port.so";
    const std::string devlink = folder + "/libdevlink.so";
    // The link library first and global, so that the device link's own
    // reference to it finds this one and not another of the same name.
    void* linkLibrary = dlopen(link.c_str(), RTLD_NOW | RTLD_GLOBAL);
    if (linkLibrary == nullptr) return Unusable(link, lintor::LibraryLoadError(link, dlerror()));
    const auto linkVersion = reinterpret_cast<decltype(&::Version)>(dlsym(linkLibrary, kLinkVersionExport));
    if (linkVersion == nullptr) return Unusable(link, "the library " + lintor::NoFunctionsText({kLinkVersionExport}));
    void* library = dlopen(devlink.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return Unusable(devlink, lintor::LibraryLoadError(devlink, dlerror()));

    // Every function a program of the suite calls, so that a library
    // lacking one is never installed to be found out half-way through a
    // firmware update or a test.
    std::vector<const char*> missing;
    for (const char* name : lintor::EveryCalledExport())
        if (dlsym(library, name) == nullptr) missing.push_back(name);
    if (!missing.empty()) return Unusable(devlink, "the library " + lintor::NoFunctionsText(missing));

    using lintor::LintorExport;
    const auto testThread = Bound<decltype(&::TestThread)>(library, LintorExport::TestThread);
    const auto endTestThread = Bound<decltype(&::EndTestThread)>(library, LintorExport::EndTestThread);
    const auto requestVersion = Bound<decltype(&::RequestDLLVersion)>(library, LintorExport::RequestDLLVersion);
    const auto readStructure = Bound<decltype(&::ReadStructure)>(library, LintorExport::ReadStructure);

    const MessageSink sink{nullptr, &IgnorePost};
    testThread(&sink);
    requestVersion();
    std::int32_t available = 0, pass[4]{}, code[4]{};
    char texts[RESULT_TEXT_COUNT][RESULT_TEXT_SIZE + 1]{};
    char path[RESULT_PATH_SIZE + 1]{};
    readStructure(&available, &pass[0], &code[0], &pass[1], &code[1], &pass[2], &code[2], &pass[3], &code[3],
                  texts[0], texts[1], texts[2], texts[3], texts[4], texts[5], texts[6], texts[7], texts[8], texts[9],
                  path);
    endTestThread();
    if (available != 1) return Unusable(devlink, "the library does not answer the version request");
    const std::string version = texts[0];
    if (const auto mismatch =
            pair_check::PairMismatch(pair_check::DevLinkBuild(version), link, pair_check::LinkBuild(linkVersion())))
        return Unusable(devlink, *mismatch);
    std::printf("%s\n", version.c_str());
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::printf("pair-check %s\n", lintor_version::Text().c_str());
        return 0;
    }
    if (argc != 2 || argv[1][0] == '-') {
        std::fputs(kUsage, stderr);
        return kExitUsage;
    }
    return CheckPair(argv[1]);
}
