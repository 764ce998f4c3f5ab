/*
 * Keeps calls, chunks, paths and trace records in a FileLog that the test owns, and lets the test
 * choose the answers through the same object. FakeFiles returns a factory whose products hold a
 * reference to that log, so the log must outlive the factory and whatever it made. The two
 * receivers keep their own transfer state, cleared by Reset, while the trace's open flag lives in
 * the log.
 */
#pragma once
// Stand-ins for the measurement-protocol objects and the trace file that
// record what the connection asks of them.
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "devlink/connection/measurement_files.h"

namespace devlink::testing {

// Both receivers append to one call list, so a test sees their order across the two; the structure
// receiver's entries start with V5. The trace adds nothing there and is seen through the trace
// fields.
struct FileLog {
    std::vector<std::string> calls;
    std::vector<std::vector<std::uint8_t>> chunks;
    std::vector<std::string> savedPaths;
    bool saveWorks = true;
    int firstChunkState = 2;  // the state after the first chunk; 5 completes at once
    std::vector<std::vector<std::uint8_t>> traceRecords;
    std::string traceOpened;
    TraceHeadRow traceHead{};
    // Kept here and not in FakeTrace, so a test can read or change it and a second trace on the
    // same log sees it too.
    bool traceOpen = false;
    bool traceOpenWorks = true;
    std::vector<std::string> traceSavedAs;
};

class FakeProtocol final : public ProtocolReceiver {
public:
    explicit FakeProtocol(FileLog& log) : log_(log) {}
    void Reset() override { log_.calls.push_back("Reset"), state_ = 0; }
    void SetHeaderStrings(const HeaderTexts&) override { log_.calls.push_back("SetHeaderStrings"); }
    int AddFirstChunk(std::span<const std::uint8_t> chunk) override {
        log_.calls.push_back("AddFirstChunk");
        log_.chunks.emplace_back(chunk.begin(), chunk.end());
        state_ = log_.firstChunkState;
        return 1;
    }
    int AddChunk(std::span<const std::uint8_t> chunk) override {
        log_.calls.push_back("AddChunk");
        // A chunk that comes before AddFirstChunk is refused: the call is logged but its bytes are
        // not.
        if (state_ == 0) return 0;
        log_.chunks.emplace_back(chunk.begin(), chunk.end());
        state_ = kProtocolComplete;
        return 1;
    }
    int State() const override { return state_; }
    bool Save(const std::string& path) override {
        log_.calls.push_back("Save");
        if (!log_.saveWorks) return false;
        // Puts a real three-byte file on disk, while FakeStructure's Write only notes the path.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << "VTM";
        log_.savedPaths.push_back(path);
        return true;
    }

private:
    FileLog& log_;
    int state_ = 0;
};

class FakeStructure final : public StructureReceiver {
public:
    explicit FakeStructure(FileLog& log) : log_(log) {}
    void Reset() override { log_.calls.push_back("V5 Reset"), state_ = 0; }
    void SetStrings(const HeaderTexts&) override { log_.calls.push_back("V5 SetStrings"); }
    int AddChunk(std::span<const std::uint8_t> chunk) override {
        log_.calls.push_back("V5 AddChunk");
        log_.chunks.emplace_back(chunk.begin(), chunk.end());
        // A chunk whose last record byte is 0 ends the transfer.
        state_ = !chunk.empty() && chunk.back() == 0 ? kProtocolComplete : 3;
        return chunk.empty() ? 0 : 1;
    }
    int State() const override { return state_; }
    bool Write(const std::string& path) override {
        log_.calls.push_back("V5 Write");
        log_.savedPaths.push_back(path);
        return log_.saveWorks;
    }

private:
    FileLog& log_;
    int state_ = 0;
};

class FakeTrace final : public TraceRecorder {
public:
    explicit FakeTrace(FileLog& log) : log_(log) {}
    bool Open(const std::string& path, const TraceHeadRow& head) override {
        if (!log_.traceOpenWorks) return false;
        log_.traceOpened = path;
        log_.traceHead = head;
        log_.traceOpen = true;
        return true;
    }
    bool IsOpen() const override { return log_.traceOpen; }
    bool AppendRecord(const SignalRecord& record) override {
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(&record);
        // Copies the header and the length bytes that follow it in memory, so the record must be
        // the start of a buffer of at least that size.
        log_.traceRecords.emplace_back(bytes, bytes + X75_SIGNAL_HEADER_SIZE + record.length);
        return true;
    }
    bool Close() override {
        log_.traceOpen = false;
        return true;
    }
    bool SaveAs(const std::string& path) override {
        // SaveAs has to come between Open and Close; after Close it answers false and notes no
        // path.
        if (!log_.traceOpen) return false;
        log_.traceSavedAs.push_back(path);
        return true;
    }

private:
    FileLog& log_;
};

inline FileFactory FakeFiles(FileLog& log) {
    return {
        [&log] { return std::make_unique<FakeProtocol>(log); },
        [&log] { return std::make_unique<FakeStructure>(log); },
        [&log] { return std::make_unique<FakeTrace>(log); },
    };
}

}  // namespace devlink::testing
