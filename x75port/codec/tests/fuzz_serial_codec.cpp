// The receive loop over arbitrary bytes from the line, in reads of varying
// size, under both build profiles. Every message buffer must come back.
#include <cstddef>
#include <cstdint>

#include "x75port/codec/new_serial_prot.h"
#include "x75port/codec/tests/codec_fixture.h"

using namespace x75;
using namespace x75::codec_test;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const Profile& profile = (data[0] & 1) != 0 ? kOldBuild : kNewBuild;
    const std::size_t readSize = 1 + (data[0] >> 1) * 8;  // 1 to 1017 bytes per read
    ++data;
    --size;

    FakeDevice device;
    MemoryPort port;
    RecordingStack stack(profile);
    stack.keep = false;
    CNewSerialProt codec(profile, device, stack, port);
    codec.Register();
    for (std::size_t at = 0; at < size; at += readSize) {
        port.Feed(data + at, std::min(readSize, size - at));
        codec.ProcessData();
        if (codec.Need() > profile.receiveNeedLimit) __builtin_trap();
    }
    if (stack.FreeBufferCount() != profile.messagePoolBuffers) __builtin_trap();
    return 0;
}
