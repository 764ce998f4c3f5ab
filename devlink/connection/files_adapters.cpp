// The connection's file objects in the library's own build: the
// measurement-protocol, structure-file and trace-file classes.
#include "devlink/connection/measurement_files.h"
#include "devlink/files/measure_protocol.h"
#include "devlink/files/old_measure_protocol.h"
#include "devlink/files/vtm5.h"
#include "devlink/files/trace_file.h"

namespace devlink {
namespace {

// Passes each call on to the protocol object it owns and turns the int result of Save into a bool.
// The int results of the chunk calls pass unchanged, because the connection takes 0 from AddChunk
// as the end of the transfer.
class ProtocolFile final : public ProtocolReceiver {
public:
    explicit ProtocolFile(const Profile& profile) : protocol_(profile) {}
    void Reset() override { protocol_.Reset(); }
    // The four texts are handed over by position, so their order in HeaderTexts is part of the
    // contract.
    void SetHeaderStrings(const HeaderTexts& t) override { protocol_.SetHeaderStrings(t[0], t[1], t[2], t[3]); }
    int AddFirstChunk(std::span<const std::uint8_t> chunk) override { return protocol_.AddFirstChunk(chunk); }
    int AddChunk(std::span<const std::uint8_t> chunk) override { return protocol_.AddChunk(chunk); }
    int State() const override { return protocol_.GetState(); }
    bool Save(const std::string& path) override { return protocol_.Save(path) != 0; }

private:
    CMeasureProtocol protocol_;
};

// The old build's protocol object, whose complete state has another number.
class OldProtocolFile final : public ProtocolReceiver {
public:
    explicit OldProtocolFile(const Profile& profile) : protocol_(profile) {}
    void Reset() override { protocol_.Reset(); }
    void SetHeaderStrings(const HeaderTexts& t) override { protocol_.SetHeaderStrings(t[0], t[1], t[2], t[3]); }
    int AddFirstChunk(std::span<const std::uint8_t> chunk) override { return protocol_.AddFirstBlock(chunk); }
    // AddSecondBlock takes every chunk after the first, not just the second one.
    int AddChunk(std::span<const std::uint8_t> chunk) override { return protocol_.AddSecondBlock(chunk); }
    int State() const override {
        const int state = protocol_.GetState();
        // The connection saves only when State() equals kProtocolComplete, so without this
        // translation a finished protocol of the old build would not be written. Other states pass
        // through with their own numbers.
        return state == old_build::CMeasureProtocol::kComplete ? kProtocolComplete : state;
    }
    bool Save(const std::string& path) override { return protocol_.Save(path) != 0; }

private:
    old_build::CMeasureProtocol protocol_;
};

// Needs no profile, unlike the other adapters; whether the build has structure files at all is
// decided in LibraryFiles.
class StructureFile final : public StructureReceiver {
public:
    void Reset() override { file_.Reset(); }
    void SetStrings(const HeaderTexts& t) override { file_.SetStrings(t[0], t[1], t[2], t[3]); }
    int AddChunk(std::span<const std::uint8_t> chunk) override { return file_.AddChunk(chunk); }
    int State() const override { return file_.GetState(); }
    bool Write(const std::string& path) override { return file_.Write(path) != 0; }

private:
    CVtm5 file_;
};

class TraceFile final : public TraceRecorder {
public:
    explicit TraceFile(const Profile& profile) : trace_(profile) {}
    bool Open(const std::string& path, const TraceHeadRow& head) override {
        // Open takes a span of rows and gets exactly one here; the local copy it points to lives
        // until the call returns.
        const CTraceFile::HeadData row = head;
        return trace_.Open(path, std::span(&row, 1)) != 0;
    }
    bool IsOpen() const override { return trace_.IsOpen() != 0; }
    bool AppendRecord(const SignalRecord& record) override { return trace_.AppendRecord(record) != 0; }
    bool Close() override { return trace_.Close() != 0; }
    bool SaveAs(const std::string& path) override { return trace_.SaveAs(path) != 0; }

private:
    CTraceFile trace_;
};

}  // namespace

// Returns makers, not objects: each call of one gives a new object, owned by the caller through
// its unique_ptr. The makers keep a pointer to the profile, so it must outlive the factory and its
// copies.
FileFactory LibraryFiles(const Profile& profile) {
    const Profile* build = &profile;  // a build profile lives as long as the library
    const bool fixedBlocks = FixedBlockProtocols(profile);
    return {
        [build, fixedBlocks]() -> std::unique_ptr<ProtocolReceiver> {
            // Both classes sit behind ProtocolReceiver, so the connection does not notice which
            // block format the build uses.
            if (fixedBlocks) return std::make_unique<OldProtocolFile>(*build);
            return std::make_unique<ProtocolFile>(*build);
        },
        [build]() -> std::unique_ptr<StructureReceiver> {
            // Null agrees with CDravikComm::StructureTransfer(), which is false for such a
            // profile, so the connection does not reach for the missing object.
            if (!build->structureProtocols) return nullptr;
            return std::make_unique<StructureFile>();
        },
        [build] { return std::make_unique<TraceFile>(*build); },
    };
}

}  // namespace devlink
