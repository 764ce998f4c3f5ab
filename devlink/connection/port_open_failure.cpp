#include "devlink/connection/port_open_failure.h"

#include <locale.h>
#include <string.h>

#include "platform/port_map.h"
#include "platform/serial_port.h"

namespace devlink {

namespace {

// Record texts are read as Windows-1252: the reason goes in the C locale's
// words, never in a translation's UTF-8.
std::string ReasonText(int error) {
    const locale_t plain = ::newlocale(LC_ALL_MASK, "C", locale_t{});
    if (plain == locale_t{}) return platform::SystemErrorText(error);
    std::string text = ::strerror_l(error, plain);
    ::freelocale(plain);
    return text;
}

}  // namespace

PortOpenFailure WhyPortDoesNotOpen(std::int32_t port) {
    PortOpenFailure failure{platform::ComPortDevice(port), kNoSuchPort};
    if (failure.device.empty()) return failure;
    platform::SerialPort probe;
    const int error = probe.Open(platform::ComPortPath(port));
    failure.reason = error == 0 ? kPortOpensNow : ReasonText(error);
    return failure;
}

}  // namespace devlink
