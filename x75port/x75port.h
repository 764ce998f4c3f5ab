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

/* The data of a PC_LINK_STATUS_I signal: byte offsets, then values. Its
 * numbers are little-endian 32-bit words. */
enum {
    X75_LINK_STATUS_FILLER = 0,  /* one byte, 0xFF */
    X75_LINK_STATUS_KIND = 1,    /* X75_LINK_STATUS_REPORT */
    X75_LINK_STATUS_VALUE = 5,   /* X75_LINK_CONNECTED, X75_LINK_FRAMES_ONLY or X75_LINK_OLDER_MODE */
    X75_LINK_STATUS_BAUD = 9,    /* the port's rate */
    X75_LINK_STATUS_SIZE = 13,
};
enum {
    X75_LINK_STATUS_FILLER_BYTE = 0xFF,
    X75_LINK_STATUS_REPORT = 1,
    X75_LINK_CONNECTED = 1,   /* X.75 frames flow and layer 3 is connected */
    X75_LINK_FRAMES_ONLY = 2, /* frames flow (or the port was just set up), layer 3 not connected */
    X75_LINK_OLDER_MODE = 3,  /* an older-mode frame arrived, or the status was forced */
};

static inline const uint8_t* SignalData(const SignalRecord* record) {
    return (const uint8_t*)record + X75_SIGNAL_HEADER_SIZE;
}

static inline DeviceIdValue MakeDeviceId(uint8_t port) {
    return (DeviceIdValue)X75_DEVICE_CLASS | ((DeviceIdValue)port << 8) | (1u << 24);
}

static inline uint8_t DeviceIdPort(DeviceIdValue id) { return (uint8_t)(id >> 8); }

/* The id that names every device (CloseDevice only): bytes 0, 1 and 3 all 0xFF. */
#define X75_ALL_DEVICES ((DeviceIdValue)0xFFFFFFFFu)

#if defined(__GNUC__)
#define X75PORT_API __attribute__((visibility("default")))
#else
#define X75PORT_API
#endif

/*
 * The link API. Results: 1 success, 0 failure, unless stated.
 *
 * Callbacks. Each device hands its signals to the two callbacks on a thread
 * of its own, one at a time and in the order they arrived; no lock of this
 * library is held while a callback runs, so a callback may call SndSignal,
 * GetSavedSignal or EnableTracing. The record is valid for the whole call.
 * Once CloseDevice returns, no callback of that device runs or starts.
 *
 * The rule for callers: CloseDevice waits for a callback of that device that
 * is running. So a callback must never wait for something that the thread
 * calling CloseDevice holds while it calls it (a lock, say) once that device
 * is being closed: the caller marks the device as closing before it calls
 * CloseDevice, and a callback that finds the mark returns at once, without
 * the lock (for example by trying the lock in a loop that checks the mark).
 * CreateDevice and CloseDevice are serialised by the caller; every other
 * call may come from any thread.
 */

/* Major version in the high word, minor in the low word: each build's own. */
#define X75PORT_VERSION_NEW_BUILD 0x00020027u /* 2.39, the newer tester generation */
#define X75PORT_VERSION_OLD_BUILD 0x0002000Bu /* 2.11, the older tester generation */
X75PORT_API uint32_t Version(void);
/* Writes one entry per usable port (COM1 upward), at most count; returns how many. */
X75PORT_API uint32_t GetDevices(DeviceRecord* buffer, uint32_t count);
/* "COMn", with " [description]" where the port list has one. 0 when size < 6. */
X75PORT_API int32_t GetDevName(DeviceIdValue id, char* text, uint32_t size);
/* "Serial Interface" with its zero byte; 0 and nothing written when size <= 16. */
X75PORT_API int32_t GetNameOfClass(char* text, uint32_t size);
/* A small bitmap (a Windows BMP file image) that stands for the library. */
X75PORT_API const void* GetBitmap(void);
/* Opens the port of the id's byte 1 and starts its link; returns the port
 * number, or 0. A device that exists already is kept with its callbacks. */
X75PORT_API int32_t CreateDevice(DeviceIdValue id, uintptr_t userData, SignalCallback trace,
                                 SignalCallback measurement);
/* Releases the link (DISC), stops the port's threads, sets the port back to
 * 9600 Bd and destroys the device; X75_ALL_DEVICES closes every device. */
X75PORT_API int32_t CloseDevice(DeviceIdValue id);
/* Reports "COM n is Enabled/Disabled" and a forced link status 3. */
X75PORT_API int32_t EnableTracing(DeviceIdValue id, int32_t enable);
X75PORT_API int32_t ProcessDevData(void);
X75PORT_API int32_t LkDllInit(void);
/* Copies the last record of that code kept for the device (the identification 0xF2). */
X75PORT_API int32_t GetSavedSignal(DeviceIdValue id, int32_t code, uint8_t* buffer, int32_t size);
/* Queues the record's code and data for the tester; 0 for a null record, no
 * device, too much data, the link not connected, or no buffer free. */
X75PORT_API int32_t SndSignal(const SignalRecord* record);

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
