/*
 * Holds a list of codes fixed at construction, each with room for one record that Save overwrites
 * and Clear empties.
 */
#include "x75port/device/saved_signals.h"

#include <algorithm>

namespace x75 {

CSavedSignalList::CSavedSignalList(std::initializer_list<std::uint8_t> codes) {
    for (std::uint8_t c : codes) entries_.push_back(Entry{c, std::nullopt});
}

// Needs no lock, because the codes do not change after construction; only the records do.
bool CSavedSignalList::Keeps(std::uint8_t code) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.code == code; });
}

void CSavedSignalList::Save(std::uint8_t code, std::span<const std::uint8_t> record) {
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_)
        if (e.code == code) e.record.emplace(record.begin(), record.end());
}

bool CSavedSignalList::Copy(std::uint8_t code, std::span<std::uint8_t> buffer) const {
    std::lock_guard lock(mutex_);
    for (const Entry& e : entries_) {
        // A buffer that is too small gets nothing at all, so a caller never sees part of a record.
        if (e.code != code || !e.record || e.record->size() > buffer.size()) continue;
        std::copy(e.record->begin(), e.record->end(), buffer.begin());
        return true;
    }
    return false;
}

void CSavedSignalList::Clear() {
    std::lock_guard lock(mutex_);
    for (Entry& e : entries_) e.record.reset();
}

}  // namespace x75
