#pragma once
// The device-link library, bound by name from the program folder the first
// time each function is called. A missing library or function is reported
// through the fatal handler and ends the program: nothing may run on with a
// function that is not there.
#include <cstdint>
#include <functional>
#include <string>

#include "devlink/devlink.h"
#include "common/devlink_by_name.h"

namespace lintor {

// The device link's functions as the main program calls them. Texts are
// NUL-terminated single-byte (Windows-1252) strings.
extern "C" {
using TestThreadFn = void (*)(const MessageSink*);
using EndTestThreadFn = void (*)();
using RequestDLLVersionFn = void (*)();
using RequestOpenCommportFn = void (*)(std::int32_t comPort);
using DetectLineFn = void (*)();
using SetupLineFn = void (*)(std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                             std::int32_t, std::int32_t);
using CFIFn = void (*)(const char* number);
using Layer1Fn = void (*)();
using Layer2Fn = void (*)();
// SetConfiguration and Supplimentary were declared with a 32-bit result that
// nobody read; the library's functions return nothing, so they are bound as such.
using SetConfigurationFn = void (*)(const char* busLetter, std::int32_t noTermination, const char* b1Number,
                                    const char* b2Number, const char* speechNumber);
using DataCallFn = void (*)(std::int32_t direction);
using ServiceFn = void (*)(std::int32_t kind, std::int32_t value, std::int32_t index);
using SupplimentaryFn = void (*)(std::int32_t code, std::int32_t bearerKind, const char* number,
                                 const char* subAddress);
using BERTFn = void (*)(std::int32_t channel, std::int32_t serviceIndex, const char* duration,
                        std::int32_t patternIndex, const char* userPattern, const char* number);
using BreakFn = void (*)();
using TraceOnFn = void (*)(const char* path);
using TraceOffFn = void (*)();
using DVLTRACEFn = void (*)(const char* text);
using UploadTRLFn = void (*)();
using UploadTRFn = void (*)(const char* entry, const char* targetPath);
using ClearTRFn = void (*)(const char* entry);
using ConvertVtm2LntFn = std::int32_t (*)(const char* path);
using DoConvertVtm2LntFn = std::int32_t (*)(std::int32_t action, std::int32_t unused);
using ReadStructureFn = decltype(&::ReadStructure);
using SetNoticeCallbackFn = decltype(&::SetNoticeCallback);
}

class DevLinkBinding {
public:
    using FatalHandler = std::function<void(const std::string& message)>;

    // `libraryPath` is the library in the program folder. The handler shows
    // the message; when it returns, the program ends with kExitDevLinkMissing.
    explicit DevLinkBinding(std::string libraryPath, FatalHandler onFatal = {});
    ~DevLinkBinding();
    DevLinkBinding(const DevLinkBinding&) = delete;
    DevLinkBinding& operator=(const DevLinkBinding&) = delete;

    void TestThread(const MessageSink* sink) { Get<TestThreadFn>(LintorExport::TestThread)(sink); }
    void EndTestThread() { Get<EndTestThreadFn>(LintorExport::EndTestThread)(); }
    void RequestDLLVersion() { Get<RequestDLLVersionFn>(LintorExport::RequestDLLVersion)(); }
    void RequestOpenCommport(std::int32_t comPort) { Get<RequestOpenCommportFn>(LintorExport::RequestOpenCommport)(comPort); }
    void DetectLine() { Get<DetectLineFn>(LintorExport::DetectLine)(); }
    void SetupLine(std::int32_t lineType) { Get<SetupLineFn>(LintorExport::SetupLine)(lineType, 0, 0, 0, 0, 0, 0, 0); }
    void CFI(const std::string& number);
    void Layer1() { Get<Layer1Fn>(LintorExport::Layer1)(); }
    void Layer2() { Get<Layer2Fn>(LintorExport::Layer2)(); }
    void SetConfiguration(const std::string& busLetter, std::int32_t noTermination, const std::string& b1Number,
                          const std::string& b2Number, const std::string& speechNumber);
    void DataCall(std::int32_t direction) { Get<DataCallFn>(LintorExport::DataCall)(direction); }
    void Service(std::int32_t kind, std::int32_t value, std::int32_t index) {
        Get<ServiceFn>(LintorExport::Service)(kind, value, index);
    }
    void Supplimentary(std::int32_t code, std::int32_t bearerKind, const std::string& number,
                       const std::string& subAddress);
    void BERT(std::int32_t channel, std::int32_t serviceIndex, const std::string& duration,
              std::int32_t patternIndex, const std::string& userPattern, const std::string& number);
    void Break() { Get<BreakFn>(LintorExport::Break)(); }
    void TraceOn(const std::string& path);
    void TraceOff() { Get<TraceOffFn>(LintorExport::TraceOff)(); }
    void DVLTRACE(const std::string& text);
    void UploadTRL() { Get<UploadTRLFn>(LintorExport::UploadTRL)(); }
    void UploadTR(const std::string& entry, const std::string& targetPath);
    void ClearTR(const std::string& entry);
    void ConvertVtm2Lnt(const std::string& path);
    void DoConvertVtm2Lnt() { Get<DoConvertVtm2LntFn>(LintorExport::DoConvertVtm2Lnt)(CONVERT_NEXT, 0); }
    void DiscardConversion() { Get<DoConvertVtm2LntFn>(LintorExport::DoConvertVtm2Lnt)(CONVERT_DISCARD, 0); }
    ReadStructureFn ReadStructureFunction() { return Get<ReadStructureFn>(LintorExport::ReadStructure); }
    // Kept until the library is opened, which this does not do: the library
    // may only be opened once the hardware choice has put the right one in
    // the program folder.
    void SetNoticeCallback(NoticeCallback callback, void* context) {
        notice_ = callback;
        noticeContext_ = context;
        if (library_.Loaded()) Get<SetNoticeCallbackFn>(LintorExport::SetNoticeCallback)(callback, context);
    }

private:
    template <class Fn>
    Fn Get(LintorExport id) {
        return library_.Get<Fn>(id);
    }

    DevLinkLibrary library_;
    NoticeCallback notice_ = nullptr;
    void* noticeContext_ = nullptr;
};

// The default fatal handler: the message on standard error.
void ReportToStandardError(const std::string& message);

}  // namespace lintor
