#pragma once
/*
 * x75port: the serial X.75 link to the tester.
 *
 * Records that cross the library boundary. All multi-byte fields are
 * little-endian; the structs are packed and their layout is checked below.
 * Files and the wire never receive these structs by copy: writers go field
 * by field.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#pragma pack(push, 1)

/* DeviceId: 4 bytes passed by value as one 32-bit integer, byte 0 lowest:
 * {0x11 device class, COM port number, source-id mark, 1}. */
typedef uint32_t DeviceIdValue;

typedef struct DeviceId {
    uint8_t deviceClass;  /* always 0x11 */
    uint8_t port;         /* COM port number, the device table index */
    uint8_t sourceMapped; /* 1 in a delivered record whose first data byte came from the source-id map */
    uint8_t one;          /* always 1 */
} DeviceId;

/* One entry of the GetDevices buffer: the id, then 8 bytes left as the caller filled them. */
typedef struct DeviceRecord {
    DeviceId id;
    uint8_t unused[8];
} DeviceRecord;

/* Two little-endian words:
 * word 0: year bits 0-11, month 12-15, day 16-20, hour 21-25, minute 26-31;
 * word 1: second bits 0-5, millisecond 6-15, bits 16-31 reserved (kept as found). */
typedef struct PackedTime {
    uint32_t word0;
    uint32_t word1;
} PackedTime;

/* A 20-byte header; `length` data bytes follow it directly. */
typedef struct SignalRecord {
    DeviceIdValue deviceId;
    uint32_t reserved; /* 0 in delivered records; a trace file stores the record number here */
    PackedTime time;
    uint8_t code;
    uint8_t zero;
    uint16_t length;
} SignalRecord;

#pragma pack(pop)

/* Called with the user data given to CreateDevice, the id given to
 * CreateDevice and a record that is valid only during the call. */
typedef int32_t (*SignalCallback)(uintptr_t userData, DeviceIdValue deviceId, const SignalRecord* record);

enum {
    X75_DEVICE_CLASS = 0x11,
    X75_SIGNAL_HEADER_SIZE = 20,
    X75_MAX_SEND_DATA = 2048,
};

/* Signal codes that the library makes or interprets. */
enum {
    PC_X75INI_R = 0x34,
    PC_PDATA_R = 0x50,
    PC_TRACE_INFO_TEXT = 0x51,
    PC_PDATA_I = 0x60,
    PC_PACTIV_I = 0x66,
    PC_PDEACT_I = 0x67,
    PC_LINK_STATUS_I = 0x90,
    PC_DEVICE_TIME_I = 0xF0,
    PC_L1_STATUS_I = 0xF1,
    PC_DEVICE_INFO_I = 0xF2,
    PC_SOURCE_ID_MAP_I = 0xF6,
    PC_MEASURE_PROTOCOL = 0xFD,
    PC_MEASURE_PROTOCOL_CF_STATUS = 0xFE,
};

static inline const uint8_t* SignalData(const SignalRecord* record) {
    return (const uint8_t*)record + X75_SIGNAL_HEADER_SIZE;
}

static inline DeviceIdValue MakeDeviceId(uint8_t port) {
    return (DeviceIdValue)X75_DEVICE_CLASS | ((DeviceIdValue)port << 8) | (1u << 24);
}

static inline uint8_t DeviceIdPort(DeviceIdValue id) { return (uint8_t)(id >> 8); }

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(DeviceId) == 4);
static_assert(sizeof(DeviceRecord) == 12);
static_assert(sizeof(PackedTime) == 8);
static_assert(sizeof(SignalRecord) == 20);
static_assert(offsetof(SignalRecord, reserved) == 4);
static_assert(offsetof(SignalRecord, time) == 8);
static_assert(offsetof(SignalRecord, code) == 16);
static_assert(offsetof(SignalRecord, zero) == 17);
static_assert(offsetof(SignalRecord, length) == 18);
#endif
