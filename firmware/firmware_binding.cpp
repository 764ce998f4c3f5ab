/*
 * Makes each member call through a function pointer taken from one shared DevLinkLibrary object
 * and hands the export's return code back unchanged. The only work added is converting a path to a
 * C string and reducing the loader record's long list of outputs to the three fields callers use.
 */
#include "firmware/firmware_binding.h"

#include <array>

namespace firmware {

FirmwareBinding::FirmwareBinding(std::string libraryPath, lintor::DevLinkLibrary::FatalHandler onFatal)
    : library_(std::move(libraryPath), "Firmware", std::move(onFatal)) {}

std::int32_t FirmwareBinding::FW_OpenCommport(const MessageSink* window, std::int32_t port, std::int32_t baud,
                                              std::int32_t unused) {
    // The leading :: picks the declaration in devlink.h; without it the name would mean this
    // class's own member. Type and export id are given separately, so both must name the same
    // function: the compiler cannot notice a mismatch.
    return Get<decltype(&::FW_OpenCommport)>(lintor::FirmwareExport::FW_OpenCommport)(window, port, baud, unused);
}

std::int32_t FirmwareBinding::FW_CloseCommport(std::int32_t port) {
    return Get<decltype(&::FW_CloseCommport)>(lintor::FirmwareExport::FW_CloseCommport)(port);
}

std::int32_t FirmwareBinding::FW_Download(std::int32_t port, const std::string& path) {
    return Get<decltype(&::FW_Download)>(lintor::FirmwareExport::FW_Download)(port, path.c_str());
}

std::int32_t FirmwareBinding::FW_Start(std::int32_t port) {
    return Get<decltype(&::FW_Start)>(lintor::FirmwareExport::FW_Start)(port);
}

std::int32_t FirmwareBinding::FW_ReadStructure(std::int32_t port, LoaderRecord& record) {
    // The export writes through a pointer for every field, so those missing from LoaderRecord
    // still need storage here.
    std::int32_t available = 0, passB = 0, passC = 0, codeC = 0, passD = 0, codeD = 0;
    // Each text arrives whole with a NUL after it.
    std::array<std::array<char, RESULT_TEXT_SIZE + 1>, RESULT_TEXT_COUNT> texts{};
    std::array<char, RESULT_PATH_SIZE + 1> path{};
    // The port goes by address, but it is this function's own copy, so the caller's value cannot
    // change.
    return Get<decltype(&::FW_ReadStructure)>(lintor::FirmwareExport::FW_ReadStructure)(
        &port, &available, &record.PassA, &record.ErrorCodeA, &passB, &record.ErrorCodeB, &passC, &codeC, &passD, &codeD,
        texts[0].data(), texts[1].data(), texts[2].data(), texts[3].data(), texts[4].data(), texts[5].data(),
        texts[6].data(), texts[7].data(), texts[8].data(), texts[9].data(), path.data());
}

std::optional<std::string> FirmwareBinding::MissingExports() { return library_.Check(lintor::kFirmwareExports); }

void FirmwareBinding::SetNoticeCallback(NoticeCallback callback, void* context) {
    Get<decltype(&::SetNoticeCallback)>(lintor::FirmwareExport::SetNoticeCallback)(callback, context);
}

}  // namespace firmware
