/*
 * Stores bytes in a vector whose size is the capacity, while used_ counts the filled bytes at its
 * front and stays within that size.
 */
#include "devlink/loader/kz_buffer.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace devlink::loader {

CKZBuffer::CKZBuffer() : data_(kInitialCapacity) {}

std::size_t CKZBuffer::Resize(std::size_t n) {
    try {
        data_.resize(n);
        data_.shrink_to_fit();
    } catch (const std::bad_alloc&) {
        // A failed growth leaves the vector and used_ untouched; callers notice it because the
        // returned capacity is below what they asked for.
        return data_.size();
    }
    used_ = std::min(used_, n);
    return data_.size();
}

bool CKZBuffer::Append(std::size_t n, const std::uint8_t* bytes) {
    std::uint8_t* at = GetAppendBuffer(n);
    if (at == nullptr) return false;
    if (n > 0) std::memcpy(at, bytes, n);
    used_ += n;
    return true;
}

void CKZBuffer::Remove(std::size_t n) {
    if (n >= used_) {
        used_ = 0;
        return;
    }
    // The ranges may overlap, hence memmove: with 10 bytes used and n = 4, bytes 4 to 9 move to 0
    // to 5.
    std::memmove(data_.data(), data_.data() + n, used_ - n);
    used_ -= n;
}

std::uint8_t* CKZBuffer::GetAppendBuffer(std::size_t n) {
    if (used_ + n > data_.size() && Resize(used_ + n) < used_ + n) return nullptr;
    return data_.data() + used_;
}

void CKZBuffer::Commit(std::size_t n) { used_ = std::min(used_ + n, data_.size()); }

std::uint8_t* CKZBuffer::GetBuffer(std::size_t n) {
    if (n > data_.size() && Resize(n) < n) return nullptr;
    return data_.data();
}

}  // namespace devlink::loader
