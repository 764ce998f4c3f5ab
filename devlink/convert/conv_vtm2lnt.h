#pragma once
// CConvVtm2Lnt: replays a saved measurement protocol (.VTM, either format)
// as conversion records, ResultRecords of job 20 that carry report lines and
// test results in the terms of a live test. Each record goes to the callback
// as a CommEvent of type COMM_CONVERSION_RECORD, in order.
//
// Not locked by itself: the job API's lock guards it (ConvertJobs).
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include "devlink/convert/service_kinds.h"
#include "devlink/devlink.h"
#include "devlink/files/measure_protocol.h"
#include "devlink/files/notifier.h"
#include "devlink/files/old_measure_protocol.h"
#include "devlink/files/vtm5.h"
#include "devlink/profile.h"

namespace devlink {

// What a report line shows for a value the file never holds.
inline constexpr const char* kNotInFileText = "<vtm don't contain this info>";

class CConvVtm2Lnt {
public:
    CConvVtm2Lnt(CommCallback callback, std::intptr_t user, const Profile& profile = kNewBuild,
                 Notifier* notifier = nullptr);

    // No records made, no service kind, the protocol emptied.
    void Reset();
    // Reads the file at `path` with the reader its first 42 bytes call for.
    bool Load(const std::string& path);
    // Makes every record of the loaded file.
    void MakeRecords();

    std::int32_t RecordCount() const { return recordCount_; }
    const ServiceKind& Kind() const { return kind_; }

private:
    using Bytes = std::span<const std::uint8_t>;

    // The block of `id` when the file holds one of at least `minimum` bytes.
    std::optional<Bytes> Block(std::uint8_t id, std::size_t minimum) const;
    void ResetProtocol();
    void Deliver(const ResultRecord& record);
    // A record of kind `kind` (line or result) with `number` in StringJ and `path` in StringPath.
    void Record(const char* kind, const std::string& number, const char* path, std::int32_t pass, std::int32_t code,
                std::initializer_list<std::string> texts);
    // A labelled report line at line number `line`.
    void Line(int line, const char* label, std::initializer_list<std::string> texts, std::int32_t pass = PASS_OK);
    // A test result of job `type`.
    void Result(std::int32_t type, const std::string& name, std::int32_t pass, std::int32_t code,
                std::initializer_list<std::string> texts = {});
    void NotInFile(std::int32_t type, const std::string& name);

    bool Header();
    void Layers();
    void Services();
    void Supplementary();
    void Bert();

    CommCallback callback_;
    std::intptr_t user_;
    // The build's protocol object: the old one for a build of fixed-block protocols.
    std::variant<CMeasureProtocol, old_build::CMeasureProtocol> protocol_;
    CVtm5 structure_;
    std::int32_t recordCount_ = 0;
    ServiceKind kind_{kNoServiceKind, ""};
    std::string b1Number_;
    std::string b2Number_;
    std::string speechNumber_;
};

}  // namespace devlink
