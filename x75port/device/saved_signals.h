#pragma once
// The last record of each kept signal code (the tester's identification), for
// GetSavedSignal. Guarded by its own lock: the record is replaced on the
// thread that runs the stack while a caller may be copying it out.
#include <cstdint>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

namespace x75 {

class CSavedSignalList {
public:
    explicit CSavedSignalList(std::initializer_list<std::uint8_t> codes);

    bool Keeps(std::uint8_t code) const;
    // Replaces the copy kept for `code` (ignored for a code that is not kept).
    void Save(std::uint8_t code, std::span<const std::uint8_t> record);
    // Copies the kept record into `buffer`: false when there is none or it does not fit.
    bool Copy(std::uint8_t code, std::span<std::uint8_t> buffer) const;
    // Forgets every copy; the codes stay kept.
    void Clear();

private:
    struct Entry {
        std::uint8_t code;
        std::optional<std::vector<std::uint8_t>> record;
    };
    mutable std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace x75
