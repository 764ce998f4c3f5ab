// libdevlink.so as a program binds it: loaded with dlopen, called through dlsym.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "devlink/devlink.h"
#include "devlink/tests/record_buffers.h"
#include "devlink/tests/recording_sink.h"

namespace devlink {
namespace {

using ReadStructureFn = decltype(&::ReadStructure);
using TestThreadFn = decltype(&::TestThread);
using EndTestThreadFn = decltype(&::EndTestThread);

// Loads the shared library at run time and calls it only through function pointers, so a missing
// export or a leaked C++ name shows up here. Library keeps it loaded for the length of a test and
// Bind looks functions up by name. Tests check the handle and the pointers before the first call,
// announce a recording sink with TestThread, make their calls, and end with EndTestThread while
// the sink still exists. One test makes no calls and reads the symbol table instead.
struct Library {
    // RTLD_NOW resolves the library's undefined functions during loading, so a missing one gives a
    // null handle here and not a crash at a later call. RTLD_LOCAL keeps its names out of the
    // program's global scope.
    Library() : handle(dlopen(DEVLINK_LIBRARY_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~Library() {
        if (handle != nullptr) dlclose(handle);
    }
    // The result is null if the name is missing. The cast is not checked, so Fn has to come from
    // the header's own declaration, as decltype(&::Layer1) does. Check the handle first: with
    // glibc a null handle makes dlsym search the whole program.
    template <typename Fn>
    Fn Bind(const char* name) const {
        return reinterpret_cast<Fn>(dlsym(handle, name));
    }
    void* handle;
};

TEST(Exports, TheLibraryAnswersThroughItsCExports) {
    Library library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    const auto testThread = library.Bind<TestThreadFn>("TestThread");
    const auto endTestThread = library.Bind<EndTestThreadFn>("EndTestThread");
    const auto readStructure = library.Bind<ReadStructureFn>("ReadStructure");
    ASSERT_NE(testThread, nullptr);
    ASSERT_NE(endTestThread, nullptr);
    ASSERT_NE(readStructure, nullptr);

    testing::RecordingSink sink;
    testThread(sink.Sink());
    testing::ReadBuffers buffers;
    // Keeps the initial contents, so the comparison below can show that the read wrote nothing
    // into the numbers and texts.
    const testing::ReadBuffers untouched;
    std::array<char*, RESULT_TEXT_COUNT> t{};
    for (std::size_t i = 0; i < t.size(); ++i) t[i] = buffers.texts[i].data();
    auto& n = buffers.numbers;
    // With no record waiting the call still returns 1; it is the available flag, set to 0, that
    // says there is nothing to read.
    EXPECT_EQ(readStructure(&buffers.available, &n[0], &n[1], &n[2], &n[3], &n[4], &n[5], &n[6], &n[7], t[0], t[1],
                            t[2], t[3], t[4], t[5], t[6], t[7], t[8], t[9], buffers.path.data()),
              1);
    EXPECT_EQ(buffers.available, 0);
    EXPECT_EQ(buffers.numbers, untouched.numbers);
    EXPECT_EQ(buffers.texts, untouched.texts);
    // The sink is declared after the library and is destroyed before it, so the library has to let
    // go of it here.
    endTestThread();
    EXPECT_TRUE(sink.Messages().empty());
}

// The mangled C++ names among nm's lines, one a line.
std::string CxxNames(const std::string& symbols) {
    std::istringstream lines(symbols);
    std::string names;
    for (std::string line; std::getline(lines, line);) {
        // The name is the last word of an nm line. On a line without a space rfind gives npos, and
        // adding 1 wraps to 0, so the whole line is taken.
        const std::string name = line.substr(line.rfind(' ') + 1);
        // Mangled names start with _Z. Searching backwards from position 0 can match only at the
        // start, so this is a prefix test.
        if (name.rfind("_Z", 0) != 0) continue;
#if defined(LINTOR_FUNCTION_TYPES_EXPORTED)
        // Type information of a function type ("typeinfo for void (int)"), which
        // the sanitizer's indirect-call check adds; no shipped build has it.
        if (name.rfind("_ZTIF", 0) == 0 || name.rfind("_ZTSF", 0) == 0) continue;
#endif
        names += name + "\n";
    }
    return names;
}

TEST(Exports, OnlyCNamesAreExported) {
    // The dynamic table lists what other programs can bind to; --defined-only leaves out the names
    // the library itself imports.
    const std::string command = std::string("nm -D --defined-only ") + DEVLINK_LIBRARY_PATH;
    // The deleter is pclose, which also waits for the command, so the pipe is closed when an
    // assertion leaves early as well.
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    std::string symbols;
    // A line longer than 511 characters arrives in pieces, which join up again when they are
    // appended.
    std::array<char, 512> line{};
    while (fgets(line.data(), static_cast<int>(line.size()), pipe.get()) != nullptr) symbols += line.data();

    // The space before and the line break after make each entry match a whole name: " CFI\n" is
    // not satisfied by CFI_Delete.
    for (const char* name :
         {" TestThread\n", " EndTestThread\n", " ReadStructure\n", " RequestDLLVersion\n", " RequestOpenCommport\n",
          " SetConfiguration\n", " Break\n", " DetectLine\n", " SetupLine\n", " UploadTRL\n", " UploadTR\n",
          " ClearTR\n", " TraceOn\n", " TraceOff\n", " DVLTRACE\n", " SpeechCall\n", " ConvertVtm2Lnt\n", " DoConvertVtm2Lnt\n", " _DVLVersion\n", " _DVLOpen\n",
          " _DVLClose\n", " _DVLCleanUp\n", " _DVLSetupLine\n", " _DVLSetupTermintation\n",
          " _DVLBreakConfiguration\n", " _DVLCreateTest\n", " _DVLStartTest\n", " _DVLBreakTest\n",
          " _DVLGetTestResult\n", " _DVLQDVCreate\n", " _DVLQDVCancel\n", " _DVLQDVSave\n", " _DVLClearTR\n",
          " _DVLUploadTRL\n", " _DVLUploadTR\n", " Layer1\n", " Layer2\n", " DataCall\n", " Service\n",
          " Supplimentary\n", " BERT\n", " CFI\n", " CFI_Delete\n", " CFI_Provide\n", " SetNoticeCallback\n"}) {
        EXPECT_NE(symbols.find(name), std::string::npos) << name << "missing from\n" << symbols;
    }
    EXPECT_EQ(CxxNames(symbols), "") << "C++ symbols exported:\n" << symbols;
}

// Covers two ways to call the library: the job requests, which answer through posted messages, and
// the handle functions, which answer by return value.
TEST(Exports, JobsAndHandleFunctionsAnswerThroughTheLibrary) {
    Library library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    const auto testThread = library.Bind<TestThreadFn>("TestThread");
    const auto endTestThread = library.Bind<EndTestThreadFn>("EndTestThread");
    const auto version = library.Bind<decltype(&::RequestDLLVersion)>("RequestDLLVersion");
    const auto open = library.Bind<decltype(&::RequestOpenCommport)>("RequestOpenCommport");
    const auto dvlVersion = library.Bind<decltype(&::_DVLVersion)>("_DVLVersion");
    const auto dvlOpen = library.Bind<decltype(&::_DVLOpen)>("_DVLOpen");
    const auto dvlClose = library.Bind<decltype(&::_DVLClose)>("_DVLClose");
    const auto dvlTermination = library.Bind<decltype(&::_DVLSetupTermintation)>("_DVLSetupTermintation");
    const auto dvlSetupLine = library.Bind<decltype(&::_DVLSetupLine)>("_DVLSetupLine");
    ASSERT_TRUE(testThread && endTestThread && version && open && dvlVersion && dvlOpen && dvlClose &&
                dvlTermination && dvlSetupLine);

    testing::RecordingSink sink;
    testThread(sink.Sink());
    version();
    // A port with no tester (no COM255 in any port map).
    open(255);
    // The version request succeeds with wParam 0, while the failed open is reported with wParam 1
    // under its own job.
    EXPECT_EQ(sink.Messages(), (std::vector<testing::PostedMessage>{{RESULT_MESSAGE, 0, DVLC_DLL_VERSION},
                                                                    {RESULT_MESSAGE, 1, DVLC_OPEN_COMM_PORT}}));
    EXPECT_EQ(dvlVersion(4, "1.00"), 0);
    EXPECT_EQ(dvlOpen(255, nullptr, 0, nullptr), nullptr);
    const LineSetup setup{};
    // The results for a null handle differ: the termination call gives 1, the line setup and the
    // close give 0.
    EXPECT_EQ(dvlTermination(nullptr, 1, 0), 1);
    EXPECT_EQ(dvlSetupLine(nullptr, &setup), 0);
    EXPECT_EQ(dvlClose(nullptr), 0);
    endTestThread();
}

// No port has been opened, so each request must answer at once with one message, wParam 1, under
// its own job. The service kind 16 lies just past the 16 kinds from 0 to 15, and several texts are
// null; the refusal is the same for these.
TEST(Exports, TestRequestsWithoutAConnectionAreRefusedUnderTheirJobs) {
    Library library;
    ASSERT_NE(library.handle, nullptr) << dlerror();
    const auto testThread = library.Bind<TestThreadFn>("TestThread");
    const auto endTestThread = library.Bind<EndTestThreadFn>("EndTestThread");
    const auto layer1 = library.Bind<decltype(&::Layer1)>("Layer1");
    const auto layer2 = library.Bind<decltype(&::Layer2)>("Layer2");
    const auto dataCall = library.Bind<decltype(&::DataCall)>("DataCall");
    const auto service = library.Bind<decltype(&::Service)>("Service");
    const auto supplementary = library.Bind<decltype(&::Supplimentary)>("Supplimentary");
    const auto bert = library.Bind<decltype(&::BERT)>("BERT");
    const auto cfi = library.Bind<decltype(&::CFI)>("CFI");
    const auto cfiDelete = library.Bind<decltype(&::CFI_Delete)>("CFI_Delete");
    const auto cfiProvide = library.Bind<decltype(&::CFI_Provide)>("CFI_Provide");
    ASSERT_TRUE(testThread && endTestThread && layer1 && layer2 && dataCall && service && supplementary && bert &&
                cfi && cfiDelete && cfiProvide);

    testing::RecordingSink sink;
    testThread(sink.Sink());
    layer1();
    layer2();
    dataCall(0);
    service(16, 1, 0);
    supplementary(0, 0, nullptr, nullptr);
    bert(1, 0, "00:15", 0, nullptr, nullptr);
    cfi(nullptr);
    cfiDelete(0, 0, nullptr);
    cfiProvide(0, 0, nullptr, nullptr);
    // Listed in the order of the calls above, since the comparison checks order as well as
    // content.
    std::vector<testing::PostedMessage> expected;
    for (const std::intptr_t job : {DVLC_LAYER1, DVLC_LAYER2, DVLC_DATA_CALL, DVLC_SERVICE, DVLC_SUPPL_SERVICE,
                                    DVLC_BERT, DVLC_CFI, DVLC_CFI_DELETE, DVLC_CFI_PROVIDE})
        expected.push_back({RESULT_MESSAGE, 1, job});
    EXPECT_EQ(sink.Messages(), expected);
    endTestThread();
}

}  // namespace
}  // namespace devlink
