#pragma once
// CTraceFile: the D-channel trace file (.QDV). A 72-byte header, the head
// rows (63 bytes each), the received SignalRecords numbered from 0, and an
// index of record positions appended at Close.
//
// The on-disk header is written at Open, at the first record and at Close;
// between these it lags behind the records. Records go straight to the file
// descriptor, one write each, flushed every `flush interval` records. A
// record whose write fails is cut off again, so the file never ends in a
// torn record. The caller's SignalRecord is only read.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "devlink/files/posix_file.h"
#include "devlink/profile.h"
#include "x75port/x75port.h"

namespace devlink {

// One index entry: the record after record `record` starts at `position`.
struct _SMarkerEntry {
    std::uint32_t positionLow;
    std::uint32_t positionHigh;
    std::uint32_t record;
};
using CHeadArray = std::vector<_SMarkerEntry>;

class CTraceFileBase {
public:
    static constexpr std::size_t kHeaderSize = 72;
    static constexpr std::uint32_t kFormatVersion = 10;
    static constexpr std::size_t kHeadRowSize = 63;
    static constexpr std::size_t kHeadDataSize = 60;
    static constexpr int kDefaultIndexCapacity = 5000;
    static constexpr int kDefaultFlushInterval = 25;
    static constexpr int kDefaultIndexInterval = 50;

    using HeadData = std::array<std::uint8_t, kHeadDataSize>;

protected:
    explicit CTraceFileBase(const Profile& profile) : profile_(profile) {}

    const Profile& profile_;
    mutable std::mutex lock_;
    files::PosixFile write_;
    files::PosixFile read_;
    std::atomic<bool> open_{false};  // both handles valid; read without the lock
    std::uint64_t writePosition_ = 0;
    std::string name_;
    std::vector<std::array<std::uint8_t, kHeadRowSize>> headTable_;
    std::array<std::uint8_t, kHeaderSize> header_{};
    CHeadArray index_;
    std::size_t indexGrowth_ = kDefaultIndexCapacity / kDefaultIndexInterval;
    int indexCapacity_ = kDefaultIndexCapacity;
    int flushInterval_ = kDefaultFlushInterval;
    int indexInterval_ = kDefaultIndexInterval;
};

class CTraceFile : public CTraceFileBase {
public:
    static constexpr std::string_view kHeaderText = "-KELMOR ISDN: Dravik Tracedaten-";

    explicit CTraceFile(const Profile& profile = kNewBuild);
    CTraceFile(const CTraceFile&) = delete;
    CTraceFile& operator=(const CTraceFile&) = delete;
    virtual ~CTraceFile();

    // -1 keeps a default; a flush interval of 0 switches flushing off; an
    // index interval of 0 counts as the default.
    void SetParameters(int capacity, int flushInterval, int indexInterval);
    // Creates `name` with the given head rows (at most the profile's head table).
    int Open(const std::string& name, std::span<const HeadData> rows);
    int IsOpen() const { return open_.load() ? 1 : 0; }
    int AppendRecord(const SignalRecord& record);
    int Close();
    // Writes a complete copy (index and final header) of the open file to `newName`.
    int SaveAs(const std::string& newName);

    // The head row a tester connection writes: its DeviceId, "COM <port>" and "0".
    static HeadData MakeTesterHeadRow(DeviceIdValue deviceId, int port);

private:
    void PutHeader64(std::size_t at, std::uint64_t value);
    bool WriteHeader();
    std::uint32_t RecordCount() const;
    void CloseHandles();
};

}  // namespace devlink
