#pragma once
// What a tester connection needs of the measurement-protocol objects and of
// the D-channel trace file. The file classes of the library implement these;
// tests record what the connection asks of them.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>

#include "devlink/profile.h"
#include "x75port/x75port.h"

namespace devlink {

inline constexpr std::size_t kHeaderTexts = 4;
using HeaderTexts = std::array<std::string, kHeaderTexts>;

// The receiving states both protocol objects report.
inline constexpr int kProtocolComplete = 5;

// Receives protocols of versions 2 to 4.
class ProtocolReceiver {
public:
    virtual ~ProtocolReceiver() = default;
    virtual void Reset() = 0;
    virtual void SetHeaderStrings(const HeaderTexts& texts) = 0;
    virtual int AddFirstChunk(std::span<const std::uint8_t> chunk) = 0;
    virtual int AddChunk(std::span<const std::uint8_t> chunk) = 0;
    virtual int State() const = 0;
    virtual bool Save(const std::string& path) = 0;
};

// Receives protocols of version 5 into a structure file.
class StructureReceiver {
public:
    virtual ~StructureReceiver() = default;
    virtual void Reset() = 0;
    virtual void SetStrings(const HeaderTexts& texts) = 0;
    virtual int AddChunk(std::span<const std::uint8_t> chunk) = 0;
    virtual int State() const = 0;
    virtual bool Write(const std::string& path) = 0;
};

inline constexpr std::size_t kTraceHeadDataSize = 60;
using TraceHeadRow = std::array<std::uint8_t, kTraceHeadDataSize>;

// The D-channel trace file.
class TraceRecorder {
public:
    virtual ~TraceRecorder() = default;
    virtual bool Open(const std::string& path, const TraceHeadRow& head) = 0;
    virtual bool IsOpen() const = 0;
    virtual bool AppendRecord(const SignalRecord& record) = 0;
    virtual bool Close() = 0;
    virtual bool SaveAs(const std::string& path) = 0;
};

// Makes the file objects of one connection; a part that returns null is
// missing from the build: protocols then end without a file and no trace
// can be made.
struct FileFactory {
    std::function<std::unique_ptr<ProtocolReceiver>()> protocol;
    std::function<std::unique_ptr<StructureReceiver>()> structure;
    std::function<std::unique_ptr<TraceRecorder>()> trace;
};

// The file classes of the library's own build.
FileFactory LibraryFiles(const Profile& profile);

}  // namespace devlink
