/*
 * Passes calls that carry text on to the device-link library, looking each function up by its
 * export identifier at the time of the call. Ordinary text is converted from UTF-8 to Windows-1252
 * on the way, while file paths keep their bytes. The constructor also arranges for a notice
 * callback registered early to reach the library once it is loaded.
 */
#include "lintor/session/devlink_binding.h"

#include <cstdio>

#include "common/cp1252.h"

namespace lintor {

namespace {
// The library's copy of a text argument: single-byte and NUL-terminated.
std::string Text(const std::string& utf8) { return Utf8ToCp1252(utf8); }
// Paths go as the file system spells them, so that any name opens.
const std::string& PathText(const std::string& path) { return path; }
}  // namespace

void ReportToStandardError(const std::string& message) { std::fprintf(stderr, "Lintor: %s\n", message.c_str()); }

// An empty handler is replaced here, since calling an empty std::function would throw instead of
// reporting the message.
DevLinkBinding::DevLinkBinding(std::string libraryPath, FatalHandler onFatal)
    : library_(std::move(libraryPath), "Lintor", onFatal ? std::move(onFatal) : ReportToStandardError) {
    // The hook holds this object's address, so the binding must stay where it was built; its
    // deleted copy operations also rule out moving.
    library_.onLoaded = [this] {
        // With no callback registered the export isn't even looked up.
        if (notice_ != nullptr) Get<SetNoticeCallbackFn>(LintorExport::SetNoticeCallback)(notice_, noticeContext_);
    };
}

DevLinkBinding::~DevLinkBinding() = default;

// The converted string is a temporary that lives until the call returns; the pointer is not valid
// after that. The same holds for the other converted arguments below.
void DevLinkBinding::CFI(const std::string& number) { Get<CFIFn>(LintorExport::CFI)(Text(number).c_str()); }

void DevLinkBinding::SetConfiguration(const std::string& busLetter, std::int32_t noTermination,
                                      const std::string& b1Number, const std::string& b2Number,
                                      const std::string& speechNumber) {
    Get<SetConfigurationFn>(LintorExport::SetConfiguration)(Text(busLetter).c_str(), noTermination, Text(b1Number).c_str(),
                                                Text(b2Number).c_str(), Text(speechNumber).c_str());
}

void DevLinkBinding::Supplimentary(std::int32_t code, std::int32_t bearerKind, const std::string& number,
                                   const std::string& subAddress) {
    Get<SupplimentaryFn>(LintorExport::Supplimentary)(code, bearerKind, Text(number).c_str(), Text(subAddress).c_str());
}

void DevLinkBinding::BERT(std::int32_t channel, std::int32_t serviceIndex, const std::string& duration,
                          std::int32_t patternIndex, const std::string& userPattern, const std::string& number) {
    Get<BERTFn>(LintorExport::BERT)(channel, serviceIndex, Text(duration).c_str(), patternIndex, Text(userPattern).c_str(),
                        Text(number).c_str());
}

void DevLinkBinding::TraceOn(const std::string& path) { Get<TraceOnFn>(LintorExport::TraceOn)(PathText(path).c_str()); }
void DevLinkBinding::DVLTRACE(const std::string& text) { Get<DVLTRACEFn>(LintorExport::DVLTRACE)(Text(text).c_str()); }
void DevLinkBinding::UploadTR(const std::string& entry, const std::string& targetPath) {
    // The entry is converted like other text, but the target path is not, because it has to match
    // the file system's spelling.
    Get<UploadTRFn>(LintorExport::UploadTR)(Text(entry).c_str(), PathText(targetPath).c_str());
}
void DevLinkBinding::ClearTR(const std::string& entry) { Get<ClearTRFn>(LintorExport::ClearTR)(Text(entry).c_str()); }
void DevLinkBinding::ConvertVtm2Lnt(const std::string& path) {
    // The library's 32-bit result is not passed on to the caller.
    Get<ConvertVtm2LntFn>(LintorExport::ConvertVtm2Lnt)(PathText(path).c_str());
}

}  // namespace lintor
