#pragma once
// A growable byte buffer with the count of bytes its reader waits for. The
// device loader keeps its receive, send and block data in such buffers.
// Growth is to the exact size asked for.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace devlink::loader {

class CKZBuffer {
public:
    static constexpr std::uint32_t kAwaitNothing = 0x7FFFFFFF;
    static constexpr std::size_t kInitialCapacity = 1024;

    CKZBuffer();
    virtual ~CKZBuffer() = default;

    // Sets the capacity to exactly n, keeping the used bytes that fit; returns the capacity.
    std::size_t Resize(std::size_t n);
    bool Append(std::size_t n, const std::uint8_t* bytes);
    // Drops n bytes from the front; kRemoveAll (or more than are used) empties the buffer.
    static constexpr std::size_t kRemoveAll = static_cast<std::size_t>(-1);
    void Remove(std::size_t n);
    // The place behind the used bytes with room for n more; the caller then calls Commit(n).
    std::uint8_t* GetAppendBuffer(std::size_t n);
    void Commit(std::size_t n);
    // The data, with the capacity made at least n.
    std::uint8_t* GetBuffer(std::size_t n);

    const std::uint8_t* Data() const { return data_.data(); }
    std::uint8_t* Data() { return data_.data(); }
    std::size_t Used() const { return used_; }
    std::size_t Capacity() const { return data_.size(); }
    bool Empty() const { return used_ == 0; }
    void SetUsed(std::size_t n) { used_ = n <= data_.size() ? n : data_.size(); }

    std::uint32_t awaited = kAwaitNothing;

private:
    std::vector<std::uint8_t> data_;
    std::size_t used_ = 0;
};

}  // namespace devlink::loader
