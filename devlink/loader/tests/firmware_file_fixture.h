#pragma once
// The firmware files that make_firmware_files.py builds, a job whose owner
// records what reaches it, and a folder of the test's own for written files.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "devlink/loader/kz_job.h"
#include "devlink/loader/tests/recording_sink.h"
#include "testing/clock/manual_clock.h"
#include "testing/pty/pty.h"

namespace loader_test {

// A part's bytes as the script makes them.
inline Bytes PartData(std::uint8_t id, std::size_t length) {
    Bytes b(length);
    for (std::size_t i = 0; i < length; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + id * 13 + (i >> 8));
    return b;
}

inline std::string FirmwareFile(const std::string& name) {
    return std::string(LINTOR_FIRMWARE_FILES) + "/" + name;
}

class FirmwareFileTest : public ::testing::Test {
protected:
    PartDescriptor Part(std::uint8_t id) {
        PartDescriptor d;
        d.bytes[PartDescriptor::kIdAt] = id;
        return d;
    }
    std::int32_t Read(CKZBinFile& file, Bytes& out) {
        return file.OnEvent(kEventReadFile, static_cast<std::int32_t>(out.size()), out.data());
    }
    std::string Temp(const std::string& name) const { return (folder.Path() / name).string(); }

    platform::ManualClock clock;
    RecordingSink owner;
    devlink::loader::CKZJob job{&owner, clock};
    testing_pty::TempFolder folder;
};

}  // namespace loader_test
