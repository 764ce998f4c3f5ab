#pragma once
// The device loader of boot loaders on a C166 processor: detection with the
// version request, the queries on the version record, upload into a file,
// download block by block and the rate switch. The PowerPC loader derives
// from it.
#include <memory>
#include <string>
#include <vector>

#include "devlink/loader/dravik.h"
#include "devlink/loader/version_record.h"

namespace devlink::loader {

class CKZDravik166Type : public CKZDravik {
public:
    // The largest block size whose block numbers the 16-bit arguments can carry.
    static constexpr std::uint32_t kMaxBlockSize = 32767;

    // skipVersion: the boot loader sends no version record (identification byte 0xC0).
    CKZDravik166Type(CKZEventClient& sink, bool skipVersion, platform::Clock& clock = platform::Clock::Default(),
                     const LoaderProfile& profile = kNewLoader);
    ~CKZDravik166Type() override;

    int SendCommandLine(const char*) override { return 0; }
    int UploadCode(TransferRecord* record) override;
    int DetectDevice() override;
    int SwitchBaud(std::uint32_t baud) override;
    int DownloadCode(TransferRecord* record) override;

    int GetSerialAndCode(std::uint32_t* serial, std::uint32_t* code) const override;
    int GetCodeList(std::uint32_t* out, int n) const override;
    int GetLoaderVersion(std::uint32_t* major, std::uint32_t* minor) const override;
    int GetSerial(std::uint32_t* serial) const override;
    int GetSoftwareVersion(std::uint32_t* major, std::uint32_t* minor) const override;
    int GetTypeText(int n, char* text) const override;
    int GetCountryText(int n, char* text) const override;
    int GetHardwareText(int n, char* text) const override;
    int GetFileText(int n, char* text) const override;
    int GetFileName16(int n, std::uint8_t* out) const override;
    const char* GetFileSuffix() const override { return ".BIN"; }
    std::uint32_t GetCapabilityFlags(std::uint32_t) const override { return 0; }
    std::optional<DownloadRefusal> ImageRefusal(std::uint32_t length) override;

    // Checks and stores a version record (257 bytes with its check byte).
    virtual int ParseVersion(std::size_t n, const std::uint8_t* data);
    virtual int OnDetectState(std::int32_t code);
    virtual int OnDownloadState(std::int32_t code);
    virtual void DefaultVersionRecord();
    // The older generation's last-block and settle rules (a C166 part is never copied to flash).
    virtual int HasFlashCopyOption() const { return 0; }
    virtual std::int32_t SettleDelay() const { return static_cast<std::int32_t>(profile_.settleMs); }

    // The device's firmware file name, with the family's suffix.
    std::string FileNameText() const;

protected:
    // The structure version the queries need (PowerPC: 0x0200).
    virtual std::uint16_t QueryStructure() const { return version_record::kStructureC166; }
    // The pause before a repeated version request.
    virtual std::int32_t VersionRetryPauseMs() const { return static_cast<std::int32_t>(profile_.firstTimerMs); }
    bool HasRecord() const { return !version_.empty(); }
    bool HasQueryRecord() const { return HasRecord() && Structure() == QueryStructure(); }
    std::uint16_t Structure() const;
    std::uint32_t RecordU32(std::size_t at) const;
    std::uint16_t RecordU16(std::size_t at) const;
    std::uint8_t RecordU8(std::size_t at) const;
    std::string RecordText(std::size_t at) const;
    void StoreRecord(const std::uint8_t* data, std::size_t n);
    void TakeFileName();
    int FormatText(int n, char* text, const char* format, ...) const __attribute__((format(printf, 4, 5)));

    // The size and check byte of a version answer; logs what is wrong.
    bool VersionIntact(std::size_t n, const std::uint8_t* data);
    // The device code, then n - 1 extension codes (when the code says so, or always).
    int CodeList(std::uint32_t* out, int n, bool alwaysExtended) const;
    int CompleteTransferParams(TransferRecord* record);
    // The completed parameters of a download fit the code range and the block numbers; logs when not.
    bool TransferFits(const TransferRecord& record);
    // Sets up the download of the record's range; 0 when it is refused.
    int StartDownload(TransferRecord* record);
    void RequestVersion();
    // Whether the bytes that came begin with a negative answer.
    bool NegativeAnswer(std::int32_t code) const;
    void RetryDetection(std::int32_t code, bool negative);
    int FailDownload();
    void RequestDownloadBlock();
    void SendDownloadBlock();
    int OnUploadState(std::int32_t code);
    void RequestUploadBlock();
    int RepeatUpload(std::int32_t code);
    int FailUpload();
    int OnBaudState(std::int32_t code);
    // The wait for the last block's acknowledgement, logged; `blockWait` is the usual one.
    std::int32_t LastBlockWait(std::int32_t blockWait);

    std::vector<std::uint8_t> version_;  // the last accepted record (empty: none)
    std::string fileName_;
    bool skipVersion_;

    // The transfer that runs.
    std::uint32_t address_ = 0, start_ = 0, end_ = 0, blockSize_ = 0, blocks_ = 0;
    std::uint8_t blockCommand_ = 0;
    std::uint32_t lastPercent_ = 0;
    std::uint32_t switchRate_ = 0;
};

// Recognises a boot loader by the run of equal bytes that ends a chunk and
// creates its device loader, after sending the 2-byte reply; none for other
// bytes. The older models' bytes raise one notice per process.
std::unique_ptr<CKZDravik> CreateDravikLoader(std::uint32_t count, std::uint8_t byte, CKZEventClient& sink,
                                              platform::Clock& clock = platform::Clock::Default(),
                                              const LoaderProfile& profile = kNewLoader);

// The replies to the identification (1 with the 2 bytes in `out`, 0 when n < 2).
int Get166Reply(int n, std::uint8_t* out);
int GetGen2Reply(int n, std::uint8_t* out);

}  // namespace devlink::loader
