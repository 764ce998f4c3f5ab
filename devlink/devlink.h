#pragma once
/*
 * devlink: the device-link job API.
 *
 * Requests never answer in their return value: every outcome is one
 * ResultRecord, queued and announced by posting RESULT_MESSAGE to the
 * MessageSink handed to TestThread (lParam the job id). The caller fetches
 * records one by one with ReadStructure.
 */
#include <stddef.h>
#include <stdint.h>

#include "platform/message_sink.h"

/* Marks the library's exports; everything else in libdevlink.so is hidden. */
#if defined(__GNUC__)
#define DEVLINK_API __attribute__((visibility("default")))
#else
#define DEVLINK_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

enum {
    RESULT_MESSAGE = 1025, /* WM_USER + 1 */
    RESULT_TEXT_SIZE = 64,
    RESULT_PATH_SIZE = 260,
    RESULT_TEXT_COUNT = 10, /* StringA .. StringJ */
};

#pragma pack(push, 1)
typedef struct ResultRecord {
    int32_t reserved; /* always 0; never delivered */
    int32_t PassA;
    int32_t ErrorCodeA;
    int32_t PassB;
    int32_t ErrorCodeB;
    int32_t PassC;
    int32_t ErrorCodeC;
    int32_t PassD;
    int32_t ErrorCodeD;
    char Strings[RESULT_TEXT_COUNT][RESULT_TEXT_SIZE]; /* StringA .. StringJ */
    char StringPath[RESULT_PATH_SIZE];
} ResultRecord;
#pragma pack(pop)

/* PassA values. */
enum {
    PASS_FAILED = 0,
    PASS_OK = 1,
    PASS_FAILED_WITH_CODE = 2,
    PASS_CONVERSION_STATE = 3,
    PASS_FIRMWARE_PROGRESS = 4,
    PASS_CALL_FORWARDING_ACTIVE = 5,
};

/* Fixed result codes in ErrorCodeA with PassA 2. */
enum {
    RESULT_SERVICE_NOT_PROVIDED = 0x101,
    RESULT_TESTER_STATUS_1 = 0x102,
    RESULT_NOT_TESTED = 0x103,
    RESULT_BERT_ENDED_EARLY = 0x104,
};

/* Job ids. */
enum {
    DVLC_NONE = 0,
    DVLC_DLL_VERSION = 1,
    DVLC_OPEN_COMM_PORT = 2,
    DVLC_SET_CONFIGURATION = 3,
    DVLC_BREAK = 4,
    DVLC_LAYER1 = 5,
    DVLC_LAYER2 = 6,
    DVLC_DATA_CALL = 7,
    DVLC_SPEECH_CALL = 8,
    DVLC_SERVICE = 9,
    DVLC_SUPPL_SERVICE = 10,
    DVLC_BERT = 11,
    DVLC_UPLOAD_TEST_RESULT_LIST = 12,
    DVLC_UPLOADTR_TEST_RESULT = 13,
    DVLC_CLEAR_TEST_RESULT = 14,
    DVLC_TRACE_ON = 15,
    DVLC_TRACE_OFF = 16,
    DVLC_DETECTED_LINE = 17,
    DVLC_INCOMMING_CALL = 18,
    DVLC_CONNECTED_INFO = 19,
    DVLC_COMVERV_VTM2LNT = 20,
    DVLC_SETUP_LINE = 21,
    DVLC_CFI = 22,
    DVLC_FW_OPEN_COMM_PORT = 23,
    DVLC_FW_CLOSE_COMM_PORT = 24,
    DVLC_FW_UPLOAD = 25,
    DVLC_FW_DOWNLOAD = 26,
    DVLC_FW_START = 27,
    DVLC_CFI_DELETE = 28,
    DVLC_CFI_PROVIDE = 29,
    DVLC_CONNECTION_INFO = 30,
};

/* Makes `sink` the receiver of RESULT_MESSAGE and resets the job API. */
DEVLINK_API void TestThread(const MessageSink* sink);
/* Closes the tester connection and resets the job API; the sink stays. */
DEVLINK_API void EndTestThread(void);
/* Pops the oldest record: returns 0 with *Available 1, or 1 with *Available 0
 * (nothing else written) when the queue is empty. Text buffers hold at least
 * 64 characters and a NUL (StringPath 260 and a NUL): a text that fills its
 * record field arrives whole, with the NUL after it. */
DEVLINK_API int32_t ReadStructure(int32_t* Available, int32_t* PassA, int32_t* ErrorCodeA, int32_t* PassB,
                                  int32_t* ErrorCodeB, int32_t* PassC, int32_t* ErrorCodeC, int32_t* PassD,
                                  int32_t* ErrorCodeD, char* StringA, char* StringB, char* StringC, char* StringD,
                                  char* StringE, char* StringF, char* StringG, char* StringH, char* StringI,
                                  char* StringJ, char* StringPath);

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(ResultRecord) == 936);
static_assert(offsetof(ResultRecord, PassA) == 4);
static_assert(offsetof(ResultRecord, ErrorCodeD) == 32);
static_assert(offsetof(ResultRecord, Strings) == 36);
static_assert(offsetof(ResultRecord, StringPath) == 676);
#endif
