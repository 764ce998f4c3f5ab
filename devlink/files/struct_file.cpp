/*
 * Keeps a container of typed records as one byte vector, image_, which is edited in memory and
 * saved and loaded whole. The image is L() + 4 bytes long after each operation here, and the edits
 * rely on that to find its end. Lookups go through Offset() and Item(), which treat a misplaced
 * offset as an absent item; SetItem() and AppendRecordSection() insert bytes and bring the offsets
 * and L into line. Read() hands file bytes to ReadBytes() and on to SetImage(), while Write()
 * stores what FileBytes() builds. Records and spans handed out point into image_, so they are
 * invalid once it is resized or replaced.
 */
#include "devlink/files/struct_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/byte_order.h"
#include "devlink/files/posix_file.h"

namespace devlink {

using platform::GetU16;
using platform::GetU32;
using platform::PutU16;
using platform::PutU32;

namespace {

constexpr std::size_t kImageOffsetBase = 4;  // item offsets count from image byte 4
// 17 - 4 = 13, the offset of the first byte behind the header.
constexpr std::uint32_t kFirstItemOffset = CStructFile::kImageHeaderSize - kImageOffsetBase;
constexpr std::size_t kItemLengthSize = 2;
constexpr std::size_t kCountSize = 2;
constexpr std::size_t kMaxItem = 0xFFFF;
constexpr std::size_t kMaxCount = 0xFFFF;
constexpr std::uint32_t kReadableVersions[] = {2, 3};  // high 16 bits of the format version

// Header field offsets.
constexpr std::size_t kHeaderSizeField = 0;
constexpr std::size_t kVersionField = 2;
constexpr std::size_t kTypeTextField = 6;

// Checks the records given back to back: count of them, each with a length
// of at least its head and within `records`. Their summed length, or nullopt.
std::optional<std::size_t> MeasureRecords(std::span<const std::uint8_t> records, int count) {
    // Records of 4 and 6 bytes with a count of 2 give 10. Bytes behind the last counted record are
    // not an error; AddRecords() cuts its input to the sum returned here.
    std::size_t at = 0;
    for (int i = 0; i < count; ++i) {
        if (at + CStructFile::kRecordHeadSize > records.size()) return std::nullopt;
        const std::size_t length = GetU16(records, at);
        if (length < CStructFile::kRecordHeadSize || at + length > records.size()) return std::nullopt;
        at += length;
    }
    return at;
}

// The file is read-only when no one may write it (a file without write bits
// counts as read-only even for root) or this process may not.
bool IsReadOnly(const std::string& path, const struct stat& st) {
    // Mode 0444 needs the first test, since access() grants root the write; a 0644 file of another
    // user passes that test and is caught by access().
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 || ::access(path.c_str(), W_OK) != 0;
}

bool IsReadableVersion(std::uint32_t version) {
    // The low half does not matter: 0x00030000, the version FileBytes() writes, gives 3.
    const std::uint32_t major = version >> 16;
    return std::find(std::begin(kReadableVersions), std::end(kReadableVersions), major) != std::end(kReadableVersions);
}

}  // namespace

// The header must exist from the start, because L() and Offset() read it without a size check.
CStructFile::CStructFile() { MakeFresh(); }

CStructFile::CStructFile(std::span<const std::uint8_t> image) { SetImage(image); }

// Touches the image alone; path_ and changed_ stay as they are. Zero offsets mean no items, and L
// becomes 17 - 4 = 13.
void CStructFile::MakeFresh() {
    image_.assign(kImageHeaderSize, 0);
    PutU32(image_, kLength, static_cast<std::uint32_t>(kImageHeaderSize - kImageOffsetBase));
}

void CStructFile::Reset() {
    path_.clear();
    MakeFresh();
    changed_ = false;
}

std::uint32_t CStructFile::L() const { return GetU32(image_, kLength); }

std::uint32_t CStructFile::Offset(Field field) const {
    const std::uint32_t o = GetU32(image_, field);
    // With L at 13, as in a fresh image, no offset can pass, so each item counts as absent.
    return o >= kFirstItemOffset && o < L() ? o : 0;
}

// Takes the L + 4 bytes the image claims and drops what follows them. An image that is shorter
// than its claim, or claims fewer than 21 bytes, is replaced by a fresh one; the result is 1 in
// both cases.
int CStructFile::SetImage(std::span<const std::uint8_t> image) {
    if (image.size() >= kImageOffsetBase) {
        const std::uint64_t length = static_cast<std::uint64_t>(GetU32(image, kLength)) + kImageOffsetBase;
        if (length >= kImageHeaderSize + kImageOffsetBase && image.size() >= length) {
            image_.assign(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(length));
            return 1;
        }
    }
    MakeFresh();
    return 1;
}

std::optional<std::span<const std::uint8_t>> CStructFile::Item(Field field) const {
    const std::uint32_t o = Offset(field);
    if (o == 0) return std::nullopt;
    const std::size_t at = kImageOffsetBase + o;
    if (at + kItemLengthSize > image_.size()) return std::nullopt;
    const std::size_t n = GetU16(image_, at);
    if (at + kItemLengthSize + n > image_.size()) return std::nullopt;
    // The span keeps the length word, so its size is the number of image bytes the item occupies,
    // which SetItem() needs when replacing it.
    return std::span<const std::uint8_t>(image_).subspan(at, kItemLengthSize + n);
}

// Inserts or replaces the blob or name. The content is copied into a buffer of its own before the
// image changes, so it may be a span of this very image. Content over 65535 bytes is refused, as
// its length would not fit the 16-bit word.
int CStructFile::SetItem(Field field, std::span<const std::uint8_t> content) {
    if (content.size() > kMaxItem) return 0;
    std::vector<std::uint8_t> item(kItemLengthSize + content.size());
    PutU16(item, 0, static_cast<std::uint16_t>(content.size()));
    std::copy(content.begin(), content.end(), item.begin() + kItemLengthSize);

    // Offsets that name nothing are cleared, so that growth cannot make them name something.
    constexpr Field kFields[] = {kBlobOffset, kNameOffset, kRecordsOffset};
    for (Field f : kFields)
        if (f != kRecordsOffset && !Item(f)) PutU32(image_, f, 0);
    // The record section starts with a count, not a length word, so Item() would misread it; its
    // offset alone is tested.
    if (Offset(kRecordsOffset) == 0) PutU32(image_, kRecordsOffset, 0);

    std::uint32_t at;         // offset of the item's place
    std::size_t oldSize = 0;  // bytes it replaces there
    if (const auto existing = Item(field)) {
        at = Offset(field);
        oldSize = existing->size();
    } else {
        // Keep the order blob, name, record section.
        at = L();
        // The field values rise in the order of the items, so the first present field with a
        // higher value marks the place to insert at; with none, the item goes to the end.
        for (Field behind : kFields) {
            if (behind <= field) continue;
            if (const std::uint32_t o = Offset(behind); o != 0) {
                at = o;
                break;
            }
        }
    }
    const std::ptrdiff_t delta = static_cast<std::ptrdiff_t>(item.size()) - static_cast<std::ptrdiff_t>(oldSize);
    const std::uint64_t newL = static_cast<std::uint64_t>(L()) + delta;
    if (newL > UINT32_MAX) return 0;
    // Items behind the place move by delta. A name "ab" in a fresh image lies at 13 and takes 5
    // bytes; a 3-byte blob added next goes in at 13, moves the name to 18 and raises L from 18 to
    // 23. The item found at the place itself moves on insertion, not on replacement.
    for (Field f : kFields) {
        const std::uint32_t o = GetU32(image_, f);
        if (f != field && o != 0 && (o > at || (oldSize == 0 && o == at)))
            PutU32(image_, f, static_cast<std::uint32_t>(o + delta));
    }
    const auto pos = image_.begin() + static_cast<std::ptrdiff_t>(kImageOffsetBase + at);
    image_.erase(pos, pos + static_cast<std::ptrdiff_t>(oldSize));
    // The position is worked out again because erase() invalidates pos.
    image_.insert(image_.begin() + static_cast<std::ptrdiff_t>(kImageOffsetBase + at), item.begin(), item.end());
    PutU32(image_, field, at);
    PutU32(image_, kLength, static_cast<std::uint32_t>(newL));
    return 1;
}

std::string CStructFile::GetName() const {
    const auto item = Item(kNameOffset);
    // A stored length of 0 leaves not even a terminator to strip, and the subtraction below would
    // wrap around.
    if (!item || item->size() <= kItemLengthSize) return {};
    const auto text = item->subspan(kItemLengthSize, item->size() - kItemLengthSize - 1);  // last byte: terminator
    const auto end = std::find(text.begin(), text.end(), std::uint8_t{0});
    return std::string(text.begin(), end);
}

// The terminator counts towards the item, so the longest name accepted has 65534 characters.
int CStructFile::SetName(std::string_view name) {
    std::vector<std::uint8_t> content(name.begin(), name.end());
    content.push_back(0);
    return SetItem(kNameOffset, content);
}

std::span<const std::uint8_t> CStructFile::GetBlob() const {
    const auto item = Item(kBlobOffset);
    return item ? item->subspan(kItemLengthSize) : std::span<const std::uint8_t>{};
}

int CStructFile::SetBlob(std::span<const std::uint8_t> blob) { return SetItem(kBlobOffset, blob); }

// This is the count as stored; in a damaged image it can exceed the number of records NextRecord()
// reaches.
int CStructFile::GetRecordCount() const {
    const std::uint32_t o = Offset(kRecordsOffset);
    if (o == 0 || kImageOffsetBase + o + kCountSize > image_.size()) return 0;
    return GetU16(image_, kImageOffsetBase + o);
}

std::optional<CStructFile::Record> CStructFile::NextRecord(const Record* after) const {
    const int count = GetRecordCount();
    // Without a section Offset() is 0 and this points into the header, but the count is then 0 and
    // the loop does not run.
    std::size_t at = kImageOffsetBase + Offset(kRecordsOffset) + kCountSize;
    for (int i = 0; i < count; ++i) {
        if (at + kRecordHeadSize > image_.size()) return std::nullopt;
        const std::size_t length = GetU16(image_, at);
        if (length < kRecordHeadSize || at + length > image_.size()) return std::nullopt;
        Record record{at, GetU16(image_, at + 2), std::span<const std::uint8_t>(image_).subspan(at, length)};
        // Each call walks from the first record and uses nothing of `after` but its offset, so its
        // bytes need not be valid any more.
        if (after == nullptr || at > after->offset) return record;
        at += length;
    }
    return std::nullopt;
}

std::optional<CStructFile::Record> CStructFile::FindRecord(std::uint16_t type) const {
    for (auto r = NextRecord(nullptr); r; r = NextRecord(&*r))
        if (r->type == type) return r;
    return std::nullopt;
}

// Overwrites the first record of the same type, and just when the lengths agree, so no offset and
// no L has to change. Bytes of the input past its own length are ignored.
int CStructFile::ReplaceRecord(std::span<const std::uint8_t> record) {
    if (record.size() < kRecordHeadSize) return 0;
    const std::size_t length = GetU16(record, 0);
    if (length < kRecordHeadSize || length > record.size()) return 0;
    const auto stored = FindRecord(GetU16(record, 2));
    if (!stored || stored->bytes.size() != length) return 0;
    std::copy_n(record.begin(), length, image_.begin() + static_cast<std::ptrdiff_t>(stored->offset));
    changed_ = true;
    return 1;
}

// Counts the records actually reached, so a rebuild from this run drops whatever lies behind a
// malformed record.
std::vector<std::uint8_t> CStructFile::GatherRecords(int& count) const {
    std::vector<std::uint8_t> run;
    count = 0;
    for (auto r = NextRecord(nullptr); r; r = NextRecord(&*r)) {
        run.insert(run.end(), r->bytes.begin(), r->bytes.end());
        ++count;
    }
    return run;
}

// The image must not have a record section yet, and `records` must not point into image_, because
// resize() may move it. One 6-byte record added to a fresh image lands at offset 13 and makes the
// image 17 + 2 + 6 = 25 bytes long, with L at 21.
void CStructFile::AppendRecordSection(std::span<const std::uint8_t> records, int count) {
    const std::uint32_t at = L();
    image_.resize(image_.size() + kCountSize + records.size());
    PutU32(image_, kRecordsOffset, at);
    PutU16(image_, kImageOffsetBase + at, static_cast<std::uint16_t>(count));
    std::copy(records.begin(), records.end(), image_.begin() + static_cast<std::ptrdiff_t>(kImageOffsetBase + at + kCountSize));
    PutU32(image_, kLength, static_cast<std::uint32_t>(image_.size() - kImageOffsetBase));
}

int CStructFile::AddRecords(std::span<const std::uint8_t> records, int count) {
    if (records.data() == nullptr || count <= 0 || static_cast<std::size_t>(count) > kMaxCount) return 0;
    const auto length = MeasureRecords(records, count);
    if (!length) return 0;
    const auto given = records.first(*length);

    if (Offset(kRecordsOffset) == 0) {
        AppendRecordSection(given, count);
        changed_ = true;
        return 1;
    }
    // Rebuild: the items carried over into a fresh image, then one run of all records.
    int stored = 0;
    std::vector<std::uint8_t> run = GatherRecords(stored);
    // Both limits are tested before anything is changed, so a refusal leaves the stored records as
    // they were.
    if (run.size() + given.size() > kMaxRecordSection || static_cast<std::size_t>(stored + count) > kMaxCount) return 0;
    run.insert(run.end(), given.begin(), given.end());

    CStructFile rebuilt;
    // The length word is cut off because SetItem() writes its own. Name before blob does no harm,
    // as SetItem() puts the blob in front.
    if (const auto name = Item(kNameOffset)) rebuilt.SetItem(kNameOffset, name->subspan(kItemLengthSize));
    if (const auto blob = Item(kBlobOffset)) rebuilt.SetItem(kBlobOffset, blob->subspan(kItemLengthSize));
    rebuilt.AppendRecordSection(run, stored + count);
    // Taking over the image alone keeps path_ and the object's own type text.
    image_ = std::move(rebuilt.image_);
    changed_ = true;
    return 1;
}

std::vector<std::uint8_t> CStructFile::FileBytes() const {
    // The header is a 2-byte size, a 4-byte version and 36 bytes of text, 42 in all; GetTypeText()
    // is virtual, so a derived class can supply the text.
    std::vector<std::uint8_t> file(kFileHeaderSize);
    PutU16(file, kHeaderSizeField, static_cast<std::uint16_t>(kFileHeaderSize));
    PutU32(file, kVersionField, kFormatVersion);
    platform::PutText(file, kTypeTextField, kTypeTextSize, GetTypeText());
    file.insert(file.end(), image_.begin(), image_.end());
    return file;
}

int CStructFile::Write(const std::string& path) {
    if (image_.empty()) return 0;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        // A missing file may be created, but any other stat() error refuses the write. path_ and
        // changed_ are updated after success alone.
        if (IsReadOnly(path, st)) return 0;
    } else if (errno != ENOENT) {
        return 0;
    }
    if (!files::WriteWholeFile(path, FileBytes())) return 0;
    path_ = path;
    changed_ = false;
    return 1;
}

// An unreadable version leaves the current image in place, while a short file or a wrong length
// replaces it with a fresh one.
int CStructFile::ReadBytes(std::span<const std::uint8_t> file) {
    if (file.size() < kFileHeaderSize) {
        MakeFresh();
        return 0;
    }
    changed_ = false;
    if (!IsReadableVersion(GetU32(file, kVersionField))) return 0;
    const auto rest = file.subspan(kFileHeaderSize);
    // The size test must come first, since reading L takes 4 bytes. Unlike SetImage(), this
    // accepts no bytes behind the image.
    if (rest.size() < kImageOffsetBase ||
        rest.size() != static_cast<std::uint64_t>(GetU32(rest, kLength)) + kImageOffsetBase) {
        MakeFresh();
        return 0;
    }
    return SetImage(rest);
}

int CStructFile::Read(const std::string& path) {
    const auto bytes = files::ReadWholeFile(path, kMaxFileSize);
    if (!bytes) {
        MakeFresh();
        return 0;
    }
    const int result = ReadBytes(*bytes);
    // A failed read keeps the earlier path.
    if (result != 0) path_ = path;
    return result;
}

}  // namespace devlink
