#pragma once
// The library's firmware loaders, one per port 0 to 7, behind the FW_
// exports. One lock serialises the exports; the loaders' own threads never
// take it, so a loader may be created or destroyed under it while its
// threads report.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include "devlink/core/job_api.h"
#include "devlink/loader/fw_loader.h"

namespace devlink::loader {

// Results of the exports.
inline constexpr std::int32_t kFwOk = 0;
inline constexpr std::int32_t kFwBadPortOrRefused = 1;
inline constexpr std::int32_t kFwNoLoader = 2;

class LoaderTable {
public:
    static constexpr int kPorts = 8;

    // The library's table; the first call's profile (the build's) stays.
    static LoaderTable& Library(const LoaderProfile& profile = kNewLoader);

    explicit LoaderTable(const LoaderProfile& profile = kNewLoader) : profile_(profile) {}
    ~LoaderTable();
    LoaderTable(const LoaderTable&) = delete;
    LoaderTable& operator=(const LoaderTable&) = delete;

    std::int32_t Open(const MessageSink* window, std::int32_t port, std::uint32_t baud);
    std::int32_t Close(std::int32_t port);
    std::int32_t Upload(std::int32_t port, const char* folder);
    std::int32_t Download(std::int32_t port, const char* path);
    std::int32_t Start(std::int32_t port);
    std::int32_t Read(const std::int32_t* port, const RecordBuffers& out);

    // The clock new loaders run on (tests).
    void SetClock(platform::Clock* clock) { clock_ = clock; }

private:
    static bool ValidPort(std::int32_t port) { return port >= 0 && port < kPorts; }
    std::int32_t Command(std::int32_t port, const std::function<int(CFWLoader&)>& command);

    std::mutex mutex_;
    std::array<std::unique_ptr<CFWLoader>, kPorts> loaders_;
    platform::Clock* clock_ = nullptr;
    const LoaderProfile& profile_;
};

}  // namespace devlink::loader
