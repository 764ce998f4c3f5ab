#pragma once
// The device loader of boot loaders on a PowerPC processor: detection in two
// steps (the version record, then the version-two record with the parts on
// the device), a start-up block that describes each part before its blocks,
// and the boot command line. Everything else is the C166 loader's.
#include <optional>
#include <string>
#include <vector>

#include "devlink/loader/dravik166.h"

namespace devlink::loader {

class CKZDravikGen2Type : public CKZDravik166Type {
public:
    static constexpr std::size_t kMaxParts = 15;
    static constexpr std::size_t kMaxCommandLine = 511;

    explicit CKZDravikGen2Type(CKZEventClient& sink, platform::Clock& clock = platform::Clock::Default(),
                               const LoaderProfile& profile = kNewLoader);
    ~CKZDravikGen2Type() override;

    int SendCommandLine(const char* text) override;
    int DetectDevice() override;
    int DownloadCode(TransferRecord* record) override;
    int GetCodeList(std::uint32_t* out, int n) const override;
    const char* GetFileSuffix() const override { return ".BI2"; }
    std::uint32_t GetCapabilityFlags(std::uint32_t mask) const override;
    int ParseVersion(std::size_t n, const std::uint8_t* data) override;
    int OnDetectState(std::int32_t code) override;
    int OnDownloadState(std::int32_t code) override;
    void DefaultVersionRecord() override;

    int ParseVersionTwo(std::size_t n, const std::uint8_t* data);
    std::vector<PartDescriptor> Parts() const;
    // The part ids the stored version record lists as supported; nullopt
    // when no PowerPC version record is stored.
    std::optional<std::vector<std::uint8_t>> SupportedParts() const;

protected:
    std::uint16_t QueryStructure() const override { return version_record::kStructurePowerPc; }
    std::int32_t VersionRetryPauseMs() const override {
        return static_cast<std::int32_t>(profile_.detectFirstTimerMs);
    }

    // The 2049-byte block of a start-up or command-line exchange: `n` bytes, zeros, the check byte.
    void BuildHeadBlock(const std::uint8_t* content, std::size_t n);
    // The start-up block that describes the part being downloaded, logged.
    virtual void BuildStartUpBlock();

    std::vector<PartDescriptor> parts_;
    PartDescriptor part_{};
    std::uint32_t partLength_ = 0;

private:
    void RequestVersionTwo();
    void SendStartUpHead();
    void SendStartUpBody();
    int FailStartUp();
    int OnCommandLineState(std::int32_t code);
    void SendCommandLineHead();
    void SendCommandLineBody();

    std::uint32_t stage_ = 0;  // 0: the version record awaited, 1: the version-two record
    std::uint32_t startUp_ = 0;
    std::string commandLine_;
};

}  // namespace devlink::loader
