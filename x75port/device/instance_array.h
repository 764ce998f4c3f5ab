#pragma once
// The device table: at most one device per COM port, indexed by the port
// number. Lookups hand out shared ownership, so a device that is being
// closed on one thread stays alive for a SndSignal that found it on another
// (that call then fails, as the link is gone).
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "x75port/device/serial_wrapper.h"

namespace x75 {

class CInstanceArray {
public:
    explicit CInstanceArray(std::size_t slots) : slots_(slots) {}
    ~CInstanceArray();

    std::size_t Size() const { return slots_.size(); }
    std::shared_ptr<CSerialWrapper> Get(std::size_t port) const;
    // Stores `device` in an empty slot; false when the slot is taken or out of range.
    bool Insert(std::size_t port, std::shared_ptr<CSerialWrapper> device);
    std::shared_ptr<CSerialWrapper> Take(std::size_t port);
    std::vector<std::shared_ptr<CSerialWrapper>> TakeAll();

private:
    mutable std::mutex lock_;
    std::vector<std::shared_ptr<CSerialWrapper>> slots_;
};

}  // namespace x75
