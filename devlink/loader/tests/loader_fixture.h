#pragma once
// A device loader on a ManualClock with a recording sink in its job's place;
// time-outs fire when the test moves the clock.
#include <gtest/gtest.h>

#include "devlink/loader/dravik_gen2.h"
#include "devlink/loader/tests/recording_sink.h"
#include "testing/bootloader/boot_records.h"
#include "testing/clock/manual_clock.h"

namespace loader_test {

// The boot loader's answer to a version request: 0x00, the record, its check byte.
inline Bytes VersionAnswer(const Bytes& record) {
    Bytes answer{0x00};
    answer.insert(answer.end(), record.begin(), record.end());
    answer.push_back(bootemu::CheckByte(record));
    return answer;
}

inline Bytes C166Record(std::uint16_t blockSize = 2048, std::uint16_t structure = bootemu::kStructureC166) {
    bootemu::VersionFields v;
    v.serial = 4711;
    v.deviceCode = 0x1234;
    v.structure = structure;
    v.type = "LINTOR";
    v.country = "DE";
    v.option = "ISDN";
    v.fileName = "LNT166";
    v.blockSize = blockSize;
    v.start = 0;
    v.end = 0x10000;
    return bootemu::VersionRecord(v);
}

// The C166 loader of a boot loader that sends its version record.
class C166Loader : public CKZDravik166Type {
public:
    C166Loader(CKZEventClient& sink, platform::Clock& clock) : CKZDravik166Type(sink, false, clock) {}
};

template <typename Loader>
class LoaderFixture : public ::testing::Test {
protected:
    void Advance(std::uint64_t ms) {
        clock.Advance(ms);
        loader.FireDueTimers();
    }
    void Answer(Bytes bytes) { loader.OnEvent(kEventReceived, static_cast<std::int32_t>(bytes.size()), bytes.data()); }
    // Runs the detection up to the version answer.
    void Detect(const Bytes& record) {
        loader.DetectDevice();
        Advance(kNewLoader.detectFirstTimerMs);
        Answer(VersionAnswer(record));
    }
    std::vector<Bytes> FramesOf(std::uint8_t command) const {
        std::vector<Bytes> found;
        for (const Bytes& b : sink.Sent())
            if (b.size() == 7 && b[0] == 0x33 && b[1] == command) found.push_back(b);
        return found;
    }
    static std::uint16_t Arg1(const Bytes& frame) { return static_cast<std::uint16_t>(frame[2] | frame[3] << 8); }
    static std::uint16_t Arg2(const Bytes& frame) { return static_cast<std::uint16_t>(frame[4] | frame[5] << 8); }

    platform::ManualClock clock;
    RecordingSink sink;
    Loader loader{sink, clock};
};

}  // namespace loader_test
