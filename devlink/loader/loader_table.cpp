/*
 * Keeps at most one loader per port number and runs opening, closing, commands and record reads on
 * it. Each operation first checks the port number and then holds mutex_ until it is finished, so a
 * loader is not replaced or destroyed while a command uses it. Results wait in the loader until
 * Read pops them into the caller's buffers.
 */
#include "devlink/loader/loader_table.h"

#include <new>

#include "devlink/core/record_delivery.h"

namespace devlink::loader {

LoaderTable& LoaderTable::Library(const LoaderProfile& profile) {
    platform::Clock::System();  // made first, so it outlives the loaders when the program ends
    // Built on the first call, whose profile it keeps; later calls return this same table.
    static LoaderTable table(profile);
    return table;
}

LoaderTable::~LoaderTable() {
    // The program is ending: its windows may be gone, so loaders still open post nothing.
    for (auto& loader : loaders_) {
        if (!loader) continue;
        loader->DetachWindow();
        loader.reset();
    }
}

std::int32_t LoaderTable::Open(const MessageSink* window, std::int32_t port, std::uint32_t baud) {
    if (!ValidPort(port)) return kFwBadPortOrRefused;
    std::lock_guard guard(mutex_);
    auto& slot = loaders_[static_cast<std::size_t>(port)];
    slot.reset();  // the old loader is gone, its port closed, before the new one opens it
    try {
        slot = std::make_unique<CFWLoader>(window, port, baud, clock_ != nullptr ? *clock_ : platform::Clock::Default(),
                                           profile_);
    } catch (const std::bad_alloc&) {
        // The slot was emptied above, so after a failed allocation commands on this port answer
        // kFwNoLoader.
        return kFwBadPortOrRefused;
    }
    return kFwOk;
}

std::int32_t LoaderTable::Close(std::int32_t port) {
    if (!ValidPort(port)) return kFwBadPortOrRefused;
    std::lock_guard guard(mutex_);
    loaders_[static_cast<std::size_t>(port)].reset();
    return kFwOk;
}

std::int32_t LoaderTable::Command(std::int32_t port, const std::function<int(CFWLoader&)>& command) {
    if (!ValidPort(port)) return kFwBadPortOrRefused;
    std::lock_guard guard(mutex_);
    CFWLoader* loader = loaders_[static_cast<std::size_t>(port)].get();
    if (loader == nullptr) return kFwNoLoader;
    return command(*loader);
}

std::int32_t LoaderTable::Upload(std::int32_t port, const char* folder) {
    // Command runs the lambda before it returns, so capturing the caller's pointer is enough.
    return Command(port, [folder](CFWLoader& l) { return l.Upload(folder); });
}

std::int32_t LoaderTable::Download(std::int32_t port, const char* path) {
    return Command(port, [path](CFWLoader& l) { return l.Download(path); });
}

std::int32_t LoaderTable::Start(std::int32_t port) {
    return Command(port, [](CFWLoader& l) { return l.Start(); });
}

std::int32_t LoaderTable::Read(const std::int32_t* port, const RecordBuffers& out) {
    if (port == nullptr || !ValidPort(*port)) return kFwBadPortOrRefused;
    std::lock_guard guard(mutex_);
    CFWLoader* loader = loaders_[static_cast<std::size_t>(*port)].get();
    ResultRecord record;
    // An empty queue gives the same answer as a missing loader: available is set to 0 and no
    // record is delivered.
    if (loader == nullptr || !loader->Pop(&record)) {
        *out.available = 0;
        return kFwNoLoader;
    }
    DeliverRecord(record, out);
    return kFwOk;
}

}  // namespace devlink::loader
