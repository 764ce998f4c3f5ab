#pragma once
// The firmware loader's exports of the program folder's libdevlink.so, as
// the Firmware program calls them, each bound by name on its first call.
#include <cstdint>
#include <optional>
#include <string>

#include "devlink/devlink.h"
#include "common/devlink_by_name.h"

namespace firmware {

// The fields of a loader record the program uses; the others are fetched
// with it and ignored. ErrorCodeB says why a download could not start or
// why it failed.
struct LoaderRecord {
    std::int32_t PassA = 0;
    std::int32_t ErrorCodeA = 0;
    std::int32_t ErrorCodeB = 0;
};

class FirmwareBinding {
public:
    FirmwareBinding(std::string libraryPath, lintor::DevLinkLibrary::FatalHandler onFatal);

    std::int32_t FW_OpenCommport(const MessageSink* window, std::int32_t port, std::int32_t baud,
                                 std::int32_t unused);
    std::int32_t FW_CloseCommport(std::int32_t port);
    // The path goes as the file system spells it, so that any name opens.
    std::int32_t FW_Download(std::int32_t port, const std::string& path);
    std::int32_t FW_Start(std::int32_t port);
    // 0 with a record in `record`; otherwise the export's refusal.
    std::int32_t FW_ReadStructure(std::int32_t port, LoaderRecord& record);
    void SetNoticeCallback(NoticeCallback callback, void* context);

    // Looks up every export the program calls, before anything is called:
    // the message naming the library and what it lacks (or why it does not
    // load), nothing when all are there.
    std::optional<std::string> MissingExports();

private:
    template <class Fn>
    Fn Get(lintor::FirmwareExport id) {
        return library_.Get<Fn>(id);
    }

    lintor::DevLinkLibrary library_;
};

}  // namespace firmware
