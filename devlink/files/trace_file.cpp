/*
 * Writes received signal records to a trace file and adds an index over them at the end. Open lays
 * down the header and head rows, AppendRecord adds numbered records at writePosition_, and Close
 * puts the index behind the last record and rewrites the header. header_ and index_ live in memory
 * and run ahead of the disk, so a file is complete only after Close. SaveAs copies the bytes so
 * far together with that state into a second object and closes it. lock_ keeps appending, copying
 * and closing from overlapping across threads.
 */
#include "devlink/files/trace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>

#include "platform/byte_order.h"

namespace devlink {

using platform::GetU32;
using platform::PutU16;
using platform::PutU32;

namespace {

// Header fields.
constexpr std::size_t kSizeField = 0;
constexpr std::size_t kVersionField = 2;
constexpr std::size_t kTextField = 6;
constexpr std::size_t kTextSize = 44;
// The fields follow without gaps: the text ends at 50, two 64-bit positions fill 50 to 65, the
// count 66 to 69 and the row count 70 to 71, 72 bytes in all.
constexpr std::size_t kIndexPositionField = 50;
constexpr std::size_t kFirstRecordField = 58;
constexpr std::size_t kRecordCountField = 66;
constexpr std::size_t kHeadRowCountField = 70;

// A 64-bit header field: two uint32 halves, the low one first.
constexpr std::size_t kHighHalf = 4;

// A record: the received SignalRecord's header, its reserved word replaced
// by the record's number, then its data.
constexpr std::size_t kRecordDeviceIdField = offsetof(SignalRecord, deviceId);
constexpr std::size_t kRecordNumberField = offsetof(SignalRecord, reserved);
constexpr std::size_t kRecordTimeWord0Field = offsetof(SignalRecord, time) + offsetof(PackedTime, word0);
constexpr std::size_t kRecordTimeWord1Field = offsetof(SignalRecord, time) + offsetof(PackedTime, word1);
constexpr std::size_t kRecordCodeField = offsetof(SignalRecord, code);
constexpr std::size_t kRecordZeroField = offsetof(SignalRecord, zero);
constexpr std::size_t kRecordLengthField = offsetof(SignalRecord, length);

// Head rows: their size, the head data, an end mark. A tester's head data
// holds its device id and two texts.
constexpr std::uint8_t kEndMark = 3;
constexpr std::size_t kHeadRowSizeField = 0;
constexpr std::size_t kHeadRowDataField = 2;
constexpr std::size_t kDeviceIdField = 0;
constexpr std::size_t kPortTextField = 4;
constexpr std::size_t kHeadTextSize = 28;
// 4 bytes of device id and two texts of 28 make 60 bytes of head data; with the size field and end
// mark a row is 63.
constexpr std::size_t kStateTextField = kPortTextField + kHeadTextSize;
constexpr std::string_view kTesterStateText = "0";

// The index: a start mark, the entry count, an end mark, then the entries,
// each the position (two halves) of the record after record `record`.
constexpr std::uint8_t kIndexStartMark = 2;
constexpr std::size_t kIndexStartMarkField = 0;
constexpr std::size_t kIndexCountField = 1;
constexpr std::size_t kIndexEndMarkField = 5;
constexpr std::size_t kIndexHeadSize = 6;
constexpr std::size_t kEntryPositionLowField = 0;
constexpr std::size_t kEntryPositionHighField = 4;
constexpr std::size_t kEntryRecordField = 8;
constexpr std::size_t kIndexEntrySize = 12;

constexpr std::size_t kCopyChunk = 64 * 1024;

}  // namespace

CTraceFile::CTraceFile(const Profile& profile) : CTraceFileBase(profile) {}

CTraceFile::~CTraceFile() {
    Close();
    CloseHandles();  // a Close that failed leaves handles behind
}

CTraceFile::HeadData CTraceFile::MakeTesterHeadRow(DeviceIdValue deviceId, int port) {
    HeadData row{};
    PutU32(row, kDeviceIdField, deviceId);
    char text[kHeadTextSize];
    std::snprintf(text, sizeof text, "COM %d", port);
    platform::PutText(row, kPortTextField, kHeadTextSize, text);
    platform::PutText(row, kStateTextField, kHeadTextSize, kTesterStateText);
    return row;
}

// Negative values select the defaults. A flush interval of 0 turns flushing off, while an index
// interval of 0 also becomes the default because it is used as a divisor. New intervals apply from
// the next append, but the capacity only counts at the next Open, which works out indexGrowth_.
void CTraceFile::SetParameters(int capacity, int flushInterval, int indexInterval) {
    std::lock_guard lock(lock_);
    indexCapacity_ = capacity < 0 ? kDefaultIndexCapacity : capacity;
    flushInterval_ = flushInterval < 0 ? kDefaultFlushInterval : flushInterval;
    indexInterval_ = indexInterval <= 0 ? kDefaultIndexInterval : indexInterval;
}

void CTraceFile::PutHeader64(std::size_t at, std::uint64_t value) {
    PutU32(header_, at, static_cast<std::uint32_t>(value));
    PutU32(header_, at + kHighHalf, static_cast<std::uint32_t>(value >> 32));
}

// The count in the in-memory header is the only one kept, and it is also the number of the next
// record.
std::uint32_t CTraceFile::RecordCount() const { return GetU32(header_, kRecordCountField); }

// Writes at offset 0 by position. AppendRecord does this between sequential writes and relies on
// the write position staying where it was.
bool CTraceFile::WriteHeader() { return write_.WriteAllAt(header_, 0); }

// Drops the handles without writing index or header, for failed opens and copies and for the
// destructor.
void CTraceFile::CloseHandles() {
    open_.store(false);
    write_.Close();
    read_.Close();
}

int CTraceFile::Open(const std::string& name, std::span<const HeadData> rows) {
    // Done before lock_ is taken here, because Close takes it itself.
    if (IsOpen()) Close();
    std::lock_guard lock(lock_);
    CloseHandles();
    name_.clear();
    header_.fill(0);
    index_.clear();
    headTable_.clear();
    // Checked before the file is created, so too many rows leave an existing file of that name
    // untouched. The previous trace is closed by then.
    if (rows.size() > profile_.traceHeadRows) return 0;

    write_ = files::PosixFile::CreateForWrite(name);
    if (!write_.IsOpen()) return 0;
    PutU16(header_, kSizeField, static_cast<std::uint16_t>(kHeaderSize));
    PutU32(header_, kVersionField, kFormatVersion);
    platform::PutText(header_, kTextField, kTextSize, kHeaderText);
    WriteHeader();  // a failed header write is mended at the next one
    writePosition_ = kHeaderSize;
    if (!write_.SetPosition(writePosition_)) {
        CloseHandles();
        return 0;
    }
    for (const HeadData& data : rows) {
        std::array<std::uint8_t, kHeadRowSize> row{};
        PutU16(row, kHeadRowSizeField, static_cast<std::uint16_t>(kHeadRowSize));
        std::copy(data.begin(), data.end(), row.begin() + kHeadRowDataField);
        row[kHeadRowSize - 1] = kEndMark;
        if (!write_.WriteAll(row)) {
            CloseHandles();
            return 0;
        }
        headTable_.push_back(row);
        writePosition_ += kHeadRowSize;
        // Changed in memory only; it reaches the disk with the first record or at Close.
        PutU16(header_, kHeadRowCountField, static_cast<std::uint16_t>(headTable_.size()));
    }
    read_ = files::PosixFile::OpenForRead(name);
    if (!read_.IsOpen()) {
        CloseHandles();
        return 0;
    }
    // Index entries to add per growth step: a capacity of 1000 with an interval of 50 would give
    // 20. A capacity below the interval gives 0, which AppendRecord raises to 1.
    indexGrowth_ = static_cast<std::size_t>(indexCapacity_ / indexInterval_);
    name_ = name;
    open_.store(true);
    return 1;
}

int CTraceFile::AppendRecord(const SignalRecord& record) {
    std::lock_guard lock(lock_);
    // Tested under the lock, so a record cannot slip in behind the index once another thread has
    // closed the file.
    if (!open_.load()) return 0;
    const std::uint32_t number = RecordCount();
    if (number == 0) {
        PutHeader64(kFirstRecordField, writePosition_);
        WriteHeader();  // not a failure: written again at Close
    }
    // The record as received, its reserved word replaced by the number, in one write.
    const std::size_t length = record.length;
    std::vector<std::uint8_t> bytes(X75_SIGNAL_HEADER_SIZE + length);
    PutU32(bytes, kRecordDeviceIdField, record.deviceId);
    PutU32(bytes, kRecordNumberField, number);
    PutU32(bytes, kRecordTimeWord0Field, record.time.word0);
    PutU32(bytes, kRecordTimeWord1Field, record.time.word1);
    bytes[kRecordCodeField] = record.code;
    bytes[kRecordZeroField] = record.zero;
    PutU16(bytes, kRecordLengthField, record.length);
    // The data is read from directly behind the record, so the caller's buffer must hold `length`
    // more bytes there.
    const std::uint8_t* data = SignalData(&record);
    std::copy(data, data + length, bytes.begin() + X75_SIGNAL_HEADER_SIZE);
    if (!write_.WriteAll(bytes)) {
        write_.Truncate(writePosition_);  // no torn record stays behind
        // Truncating does not move the write position back; without this the next record would
        // leave a gap.
        write_.SetPosition(writePosition_);
        return 0;
    }
    writePosition_ += bytes.size();
    if (flushInterval_ != 0 && number > 0 && number % static_cast<std::uint32_t>(flushInterval_) == 0) write_.Flush();
    // writePosition_ has already moved on, so with an interval of 50 the entry for record 50 holds
    // the start of record 51.
    if (number > 0 && number % static_cast<std::uint32_t>(indexInterval_) == 0) {
        if (index_.size() == index_.capacity()) index_.reserve(index_.size() + std::max<std::size_t>(indexGrowth_, 1));
        index_.push_back({static_cast<std::uint32_t>(writePosition_), static_cast<std::uint32_t>(writePosition_ >> 32),
                          number});
    }
    // Raised last, so a failed append leaves the count alone and the next record takes the same
    // number.
    PutU32(header_, kRecordCountField, number + 1);
    return 1;
}

int CTraceFile::Close() {
    std::lock_guard lock(lock_);
    if (write_.IsOpen()) {
        std::vector<std::uint8_t> index(kIndexHeadSize + kIndexEntrySize * index_.size());
        index[kIndexStartMarkField] = kIndexStartMark;
        PutU32(index, kIndexCountField, static_cast<std::uint32_t>(index_.size()));
        index[kIndexEndMarkField] = kEndMark;
        std::size_t at = kIndexHeadSize;
        for (const _SMarkerEntry& e : index_) {
            PutU32(index, at + kEntryPositionLowField, e.positionLow);
            PutU32(index, at + kEntryPositionHighField, e.positionHigh);
            PutU32(index, at + kEntryRecordField, e.record);
            at += kIndexEntrySize;
        }
        // The index goes out before the header, so the header names an index only after its write
        // succeeded.
        if (write_.WriteAllAt(index, writePosition_)) {
            PutHeader64(kIndexPositionField, writePosition_);
        } else {
            write_.Truncate(writePosition_);
            // The field may still hold a position from an earlier Close whose header write failed.
            PutHeader64(kIndexPositionField, 0);
        }
        // Returns with the handles open, so Close can be called again and starts from the same
        // writePosition_.
        if (!WriteHeader()) return 0;
        write_.Flush();
        open_.store(false);
        write_.Close();
    }
    open_.store(false);
    read_.Close();
    return 1;
}

int CTraceFile::SaveAs(const std::string& newName) {
    if (!IsOpen()) return 0;
    CTraceFile copy(profile_);
    {
        std::lock_guard lock(lock_);
        // Asked again under the lock, as another thread may have closed the file since the first
        // check.
        if (!open_.load()) return 0;
        // Copying onto the trace file itself would truncate it.
        struct stat self {}, target {};
        // Compares device and inode, not names, so a link or another spelling of the path is
        // recognized too. If the target does not exist, stat fails and the copy goes ahead.
        if (::fstat(read_.Fd(), &self) == 0 && ::stat(newName.c_str(), &target) == 0 && self.st_dev == target.st_dev &&
            self.st_ino == target.st_ino)
            return 0;

        copy.write_ = files::PosixFile::CreateForWrite(newName);
        if (!copy.write_.IsOpen()) return 0;
        std::vector<std::uint8_t> buffer(kCopyChunk);
        std::uint64_t done = 0;
        // The lock is held throughout, so appends wait and writePosition_ stays fixed. Short reads
        // are fine, since `done` moves by what was read: 150000 bytes go as 65536, 65536 and
        // 18928. Reaching the end of the file early counts as a failure.
        while (done < writePosition_) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(kCopyChunk, writePosition_ - done));
            const ssize_t n = ::pread(read_.Fd(), buffer.data(), want, static_cast<off_t>(done));
            if (n <= 0 || !copy.write_.WriteAll(std::span(buffer).first(static_cast<std::size_t>(n)))) {
                // Asked while the handle is still open. Only a regular file is removed, so a
                // device given as the target is not deleted.
                const bool regular = copy.write_.IsRegular();
                copy.CloseHandles();
                if (regular) files::RemoveFile(newName);
                return 0;
            }
            done += static_cast<std::uint64_t>(n);
        }
        copy.read_ = files::PosixFile::OpenForRead(newName);
        // The bytes keep their offsets in the copy, so the index entries and the first record
        // position hold for it unchanged.
        copy.headTable_ = headTable_;
        copy.header_ = header_;
        copy.index_ = index_;
        copy.indexGrowth_ = indexGrowth_;
        copy.indexCapacity_ = indexCapacity_;
        copy.flushInterval_ = flushInterval_;
        copy.indexInterval_ = indexInterval_;
        copy.writePosition_ = writePosition_;
        copy.name_ = newName;
        const bool regular = copy.write_.IsRegular();
        // Closing the handle sends this failure through the same cleanup as a failed open for
        // reading.
        if (!copy.write_.SetPosition(writePosition_)) copy.write_.Close();
        if (!copy.write_.IsOpen() || !copy.read_.IsOpen()) {
            copy.CloseHandles();
            if (regular) files::RemoveFile(newName);
            return 0;
        }
        copy.open_.store(true);
    }
    // Runs after the trace's lock is released: the copy has its own, so tracing can go on while
    // its index and header are written.
    return copy.Close();
}

}  // namespace devlink
