/*
 * Keeps the devices in a vector of fixed size under one mutex and leaves closing them to whoever
 * takes them out.
 */
#include "x75port/device/instance_array.h"

#include <utility>

namespace x75 {

CInstanceArray::~CInstanceArray() {
    // TakeAll has released the mutex before the first Close, which can wait for a running
    // callback.
    for (auto& device : TakeAll()) device->Close();
}

std::shared_ptr<CSerialWrapper> CInstanceArray::Get(std::size_t port) const {
    std::lock_guard lock(lock_);
    return port < slots_.size() ? slots_[port] : nullptr;
}

bool CInstanceArray::Insert(std::size_t port, std::shared_ptr<CSerialWrapper> device) {
    std::lock_guard lock(lock_);
    // A refused device is not closed here; that stays with the caller.
    if (port >= slots_.size() || slots_[port]) return false;
    slots_[port] = std::move(device);
    return true;
}

std::shared_ptr<CSerialWrapper> CInstanceArray::Take(std::size_t port) {
    std::lock_guard lock(lock_);
    if (port >= slots_.size()) return nullptr;
    return std::exchange(slots_[port], nullptr);
}

std::vector<std::shared_ptr<CSerialWrapper>> CInstanceArray::TakeAll() {
    std::lock_guard lock(lock_);
    std::vector<std::shared_ptr<CSerialWrapper>> all;
    for (auto& slot : slots_)
        if (slot) all.push_back(std::exchange(slot, nullptr));
    return all;
}

}  // namespace x75
