/*
 * Chooses a device loader by the byte a boot loader sends, answers with two reply bytes and starts
 * detection. CreateDravikLoader makes the choice, and CreateOlderDravikLoader hands it the first
 * byte of a chunk. The reply goes out before the loader is built; then come the timer thread and
 * DetectDevice. The caller owns the loader returned, or gets null when the byte selects none.
 */
#include <atomic>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "devlink/files/notifier.h"
#include "devlink/loader/dravik166.h"
#include "devlink/loader/dravik_gen2_old.h"

namespace devlink::loader {

namespace {

constexpr std::uint8_t kIdC166Plain = 0xC0;  // sends no version record
constexpr std::uint8_t kIdC166 = 0xDD;
constexpr std::uint8_t kIdPowerPc = 0xD0;
constexpr std::uint8_t kIdOlderModels[] = {0x99, 0xAA, 0xBB, 0xCC};
constexpr std::uint32_t kOlderModelRun = 15;  // a longer run is an older model for sure
constexpr std::size_t kReplySize = 2;

constexpr char kOlderModelNotice[] =
    "This update tool don't supports detected Dravik device.\n"
    "For firmware update of Dravik R1, R2, R3 use old update tool.";

// The replies the boot loaders expect, in line order; see README.md.
constexpr char kC166ReplySetting[] = "LINTOR_BOOT_REPLY_C166";
constexpr char kPowerPcReplySetting[] = "LINTOR_BOOT_REPLY_PPC";
constexpr std::uint16_t kDefaultC166Reply = 0xA55A;
constexpr std::uint16_t kDefaultPowerPcReply = 0xD00D;
constexpr std::size_t kReplyDigits = 4;
constexpr int kHexBase = 16;

std::atomic<bool> g_olderModelNoticed{false};

// Four hex digits, or the default when the setting is absent or malformed.
std::uint16_t ReplySetting(const char* name, std::uint16_t fallback) {
    const char* text = std::getenv(name);
    if (text == nullptr) return fallback;
    const std::string_view s(text);
    // Checked before parsing, so shorter or longer texts fall back to the default, even valid hex
    // such as "A5".
    if (s.size() != kReplyDigits) return fallback;
    std::uint16_t v = 0;
    const auto [end, error] = std::from_chars(s.data(), s.data() + s.size(), v, kHexBase);
    // The whole text must be digits. "0xA5" has four characters, but parsing stops at the x, so
    // the default is used.
    return error == std::errc() && end == s.data() + s.size() ? v : fallback;
}

// Writes the high byte first: 0xA55A goes out as A5, 5A. With room for fewer than two bytes, or a
// null out, it returns 0 and writes nothing.
int Reply(int n, std::uint8_t* out, const char* setting, std::uint16_t fallback) {
    if (n < static_cast<int>(kReplySize) || out == nullptr) return 0;
    const std::uint16_t v = ReplySetting(setting, fallback);
    out[0] = static_cast<std::uint8_t>(v >> 8);
    out[1] = static_cast<std::uint8_t>(v);
    return 1;
}

bool OlderModel(std::uint8_t byte) {
    for (std::uint8_t b : kIdOlderModels)
        if (b == byte) return true;
    return false;
}

void SendReply(CKZEventClient& sink, int (*reply)(int, std::uint8_t*)) {
    // These bytes live only until OnEvent returns, so a sink that sends later must copy them.
    std::uint8_t bytes[kReplySize];
    reply(kReplySize, bytes);
    sink.OnEvent(kEventSend, kReplySize, bytes);
}

}  // namespace

int Get166Reply(int n, std::uint8_t* out) { return Reply(n, out, kC166ReplySetting, kDefaultC166Reply); }

int GetGen2Reply(int n, std::uint8_t* out) { return Reply(n, out, kPowerPcReplySetting, kDefaultPowerPcReply); }

std::unique_ptr<CKZDravik> CreateDravikLoader(std::uint32_t count, std::uint8_t byte, CKZEventClient& sink,
                                              platform::Clock& clock, const LoaderProfile& profile) {
    std::unique_ptr<CKZDravik> loader;
    // The run length is tested before the exchange, so a run of 15 or fewer does not use up the
    // one notice.
    if (OlderModel(byte)) {
        // A notice, never a dialog on the port's thread; once per process.
        if (count > kOlderModelRun && !g_olderModelNoticed.exchange(true))
            CurrentNotifier().ShowMessage(kOlderModelNotice, BoxIcon::None);
        return nullptr;
    }
    // A single 0xC0 or 0xDD creates nothing, while one 0xD0 is enough.
    if ((byte == kIdC166Plain || byte == kIdC166) && count > 1) {
        SendReply(sink, Get166Reply);
        loader = std::make_unique<CKZDravik166Type>(sink, byte == kIdC166Plain, clock, profile);
    } else if (byte == kIdPowerPc) {
        SendReply(sink, GetGen2Reply);
        if (profile.generation == BootGeneration::Older)
            loader = std::make_unique<CKZDravikGen2OldType>(sink, clock, profile);
        else
            loader = std::make_unique<CKZDravikGen2Type>(sink, clock, profile);
    } else {
        return nullptr;
    }
    loader->StartTimerThread();
    // Virtual, so the class picked above decides how detection runs. Its result is not looked at;
    // the loader is returned either way.
    loader->DetectDevice();
    return loader;
}

std::unique_ptr<CKZDravik> CreateOlderDravikLoader(std::span<const std::uint8_t> chunk, CKZEventClient& sink,
                                                   platform::Clock& clock, const LoaderProfile& profile) {
    // The first byte alone decides; one is enough.
    constexpr std::uint32_t kOneByteRun = 2;
    // The empty test must come first, as front() on an empty span is undefined.
    if (chunk.empty() || OlderModel(chunk.front())) return nullptr;
    // The fixed run of 2 passes the count > 1 test of the C166 branch, so one 0xDD is enough here.
    return CreateDravikLoader(kOneByteRun, chunk.front(), sink, clock, profile);
}

}  // namespace devlink::loader
