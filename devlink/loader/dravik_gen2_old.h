#pragma once
// The older generation's PowerPC device loader: detection by the version
// request alone, whose 0x0200 record lists the device's parts in 13-byte
// entries from byte 116 (the count at byte 115); the start-up block carries
// the 13-byte descriptor; the part's option flags decide the flash copy and
// the settle wait. The text fields of its record get no terminating zero.
// CreateOlderDravikLoader recognises the older boot loaders by one byte.
#include <memory>
#include <span>

#include "devlink/loader/dravik_gen2.h"

namespace devlink::loader {

class CKZDravikGen2OldType : public CKZDravikGen2Type {
public:
    // The part list's room; the record itself holds 10 whole entries.
    static constexpr std::size_t kPartListRoom = 16;

    explicit CKZDravikGen2OldType(CKZEventClient& sink, platform::Clock& clock = platform::Clock::Default(),
                                  const LoaderProfile& profile = kOldLoader);
    ~CKZDravikGen2OldType() override;

    int DetectDevice() override;
    int OnDetectState(std::int32_t code) override;
    int DownloadCode(TransferRecord* record) override;
    // The C166 query, which needs a C166 record: an upload names its file by the suffix alone.
    int GetFileName16(int, std::uint8_t*) const override { return 0; }
    int ParseVersion(std::size_t n, const std::uint8_t* data) override;
    void DefaultVersionRecord() override;
    int HasFlashCopyOption() const override;
    std::int32_t SettleDelay() const override;

protected:
    std::int32_t VersionRetryPauseMs() const override { return static_cast<std::int32_t>(profile_.firstTimerMs); }
    void BuildStartUpBlock() override;

private:
    void TakePartList();
};

// Looks at a chunk from its first byte: 0xC0 or 0xDD creates the C166
// device loader, 0xD0 the PowerPC one, each after its 2-byte reply; any
// other first byte creates none. No run is counted; the older models' bytes
// bring no notice.
std::unique_ptr<CKZDravik> CreateOlderDravikLoader(std::span<const std::uint8_t> chunk, CKZEventClient& sink,
                                                   platform::Clock& clock, const LoaderProfile& profile);

}  // namespace devlink::loader
