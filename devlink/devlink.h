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

/* ErrorCodeA of an interim bit error report (job 11, PassA 1): the test goes
 * on. The record that ends job 11 carries any other code. It is the location
 * code of the result translation's interim report. */
enum { RESULT_BERT_INTERIM_LOCATION = 0x000A0B02 };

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

/* ---- the tester connection's records ---- */

enum {
    TEST_BLOCK_SIZE = 187,
    LINE_SETUP_SIZE = 8,
    TR_COMMAND_SIZE = 3,
    COMM_TEXT_SIZE = 256,
    COMM_PATH_SIZE = 260,
    /* A reply body reaches a CommCallback in a buffer of this many bytes: the
     * reply's own bytes, then zeros. */
    COMM_REPLY_BODY_SIZE = 2048,
};

#pragma pack(push, 1)
/* One test for the tester: the sequence number (set when the block is
 * stored), the test type and the type's parameters. */
typedef struct TestBlock {
    uint8_t sequence;
    uint8_t type;
    uint8_t parameters[TEST_BLOCK_SIZE - 2];
} TestBlock;

/* The line configuration: one setting a byte. */
typedef struct LineSetup {
    uint8_t interfaceCode;   /* 0 to 4 by line type; LINE_DETECT asks the tester to find the line */
    uint8_t mode;            /* TE_SIMULATION ... */
    uint8_t layer1Role;      /* L1_MASTER, L1_SLAVE */
    uint8_t layer2Activation;/* ACT_L2_... */
    uint8_t protocol;        /* AUTO_PROT ... */
    uint8_t briResistor;     /* BRI_RESISTOR_ON, BRI_RESISTOR_OFF */
    uint8_t priResistor;     /* PRI_RESISTOR_... */
    uint8_t uLineCode;       /* U0_L1_PROT_... */
} LineSetup;

/* A command on the tests stored in the tester. Byte 0 is not read: the
 * sequence number takes its place when sent. */
typedef struct TrCommand {
    uint8_t unused;
    uint8_t command; /* TR_LIST, TR_UPLOAD, TR_CLEAR */
    uint8_t index;   /* entry, from 0 */
} TrCommand;
#pragma pack(pop)

enum { LINE_DETECT = 128 };
enum {
    TE_SIMULATION = 0, TE_SIMULATION_PP = 1, TE_SIMULATION_PMP = 2, NT_SIMULATION_PP = 3, NT_SIMULATION_PMP = 4,
    PASSIV_TRACE_MODE = 5, PASSIV_RECORD_MODE = 6, DRAVIK_Q7_PASSIV_TRACE_MODE = 7, PRI_PASSIV_TRACE_MODE = 8,
    PRI_PASSIV_RECORD_MODE = 9, PERMANENT_SWITCH_MODE = 10, POTS_SIMULATION = 11, POTS_PASSIV_TRACE_MODE = 12,
};
enum { L1_MASTER = 0, L1_SLAVE = 1 };
enum { ACT_L2_AUTO = 0, ACT_L2_P_P = 1, ACT_L2_P_MP = 2 };
enum {
    AUTO_PROT = 0, DSS1 = 1, PROT_1TR6 = 2, BILINGUAL = 3, PROT_UNKNOWN = 4, CORNET_N = 5, CORNET_T = 6, QSIG = 7,
    VN_X = 8, Q931 = 9,
};
enum { BRI_RESISTOR_ON = 0, BRI_RESISTOR_OFF = 1 };
enum { PRI_RESISTOR_75 = 0, PRI_RESISTOR_100 = 1, PRI_NO_RESISTOR = 2 };
enum { U0_L1_PROT_4B3T = 0, U0_L1_PROT_2B1Q = 1 };
enum { TR_LIST = 1, TR_UPLOAD = 2, TR_CLEAR = 3 };

/* CommEvent types. */
enum {
    COMM_TEST_REPLY = 0,
    COMM_CONNECTION = 1,
    COMM_UNSOLICITED = 2,
    COMM_STORED_TESTS = 3,
    COMM_FILE_ENDED = 4,
    COMM_CONVERSION_RECORD = 5,
};
/* Kinds of a COMM_CONNECTION event. */
enum {
    COMM_REMOTE_ENDED = 0,
    COMM_REMOTE_ESTABLISHED = 1,
    COMM_ERROR_TEXT = 2,
    COMM_IDENTITY_TEXT = 3,
};

/* How a tester connection reports to its owner. Pointers are valid only
 * during the delivery. */
#pragma pack(push, 4)
typedef struct CommEvent {
    int32_t type;
    union {
        const uint8_t* body; /* types 0, 2, 3: the reply body, from its sequence byte (COMM_REPLY_BODY_SIZE bytes) */
        struct {
            int32_t kind;
            char text[COMM_TEXT_SIZE]; /* kinds 2 and 3 */
        } connection;                  /* type 1 */
        char path[COMM_PATH_SIZE];     /* type 4: the file, or the text that says why it was not saved */
        const ResultRecord* record;    /* type 5 */
    };
    int32_t saved; /* type 4: 1 when the measurement file was written */
} CommEvent;
#pragma pack(pop)

/* The owner's event function; `user` is the value the connection was made with. */
typedef void (*CommCallback)(const CommEvent* event, intptr_t user);

/* An open tester connection of the handle functions. */
typedef struct CDravikCommHandle* DVLHandle;

/* ---- notices: the message boxes and warning beeps the library gives ---- */
enum { NOTICE_BOX = 0, NOTICE_BEEP = 1 };
/* A box's icon; a beep is always NOTICE_ICON_WARNING (the exclamation sound). */
enum { NOTICE_ICON_NONE = 0, NOTICE_ICON_WARNING = 1 };

/* The program's notice function. `text` is UTF-8 and NUL-terminated: a box's
 * text (OK button), or for a beep what raised it (for a log). It is valid only
 * during the call: copy it to keep it. The library calls it on its own threads
 * (the tester connection's receiving thread, a job's thread), possibly on more
 * than one at once, and never on the program's. It must return at once, never
 * waiting for a person: the program shows the box later on its GUI thread.
 * It must not call SetNoticeCallback. */
typedef void (*NoticeCallback)(void* context, int32_t kind, int32_t icon, const char* text);

/* Makes `callback` with `context` the receiver of every notice of the library;
 * a null callback restores the default, which only writes them to the trace.
 * Any thread may call it at any time, also while the library's threads give
 * notices: it returns once no call of the previous callback is running, so
 * the previous context may be freed then. */
DEVLINK_API void SetNoticeCallback(NoticeCallback callback, void* context);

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


/* ---- the connection jobs: each answers by ResultRecord ---- */
/* RequestDLLVersion answers in StringA the build's version text: */
#define DEVLINK_VERSION_NEW_BUILD "V3.02" /* the newer tester generation */
#define DEVLINK_VERSION_OLD_BUILD "V2.04" /* the older tester generation */
DEVLINK_API void RequestDLLVersion(void);
/* A port that cannot be opened fails the job (PassA 0, wParam 1) with the
 * system's reason in StringA and the device the port maps to in StringPath. */
DEVLINK_API void RequestOpenCommport(int32_t port);
DEVLINK_API void SetConfiguration(const char* bus, int32_t noTermination, const char* b1Number, const char* b2Number,
                                  const char* speechNumber);
DEVLINK_API void Break(void);
DEVLINK_API void DetectLine(void);
DEVLINK_API void SetupLine(int32_t lineType, int32_t unused1, int32_t unused2, int32_t unused3, int32_t unused4,
                           int32_t unused5, int32_t unused6, int32_t unused7);
DEVLINK_API void UploadTRL(void);
DEVLINK_API void UploadTR(const char* entry, const char* targetPath);
DEVLINK_API void ClearTR(const char* entry);
DEVLINK_API void TraceOn(const char* path);
DEVLINK_API void TraceOff(void);
DEVLINK_API void DVLTRACE(const char* text);
DEVLINK_API int32_t SpeechCall(void);

/* ---- the replay converter: a saved measurement protocol as job 20 records ---- */

/* Conversion records (job 20) carry their kind in StringI. */
#define CONVERSION_KIND_LINE "1"   /* a labelled report line: StringJ its number, StringPath its label */
#define CONVERSION_KIND_RESULT "2" /* a test result: StringJ the result's job id, StringPath a name */
/* DoConvertVtm2Lnt actions. */
enum { CONVERT_NEXT = 1, CONVERT_DISCARD = 2 };
/* ErrorCodeA of a PassA 3 answer of DoConvertVtm2Lnt. */
enum { CONVERSION_COMPLETE = 1, CONVERSION_NOT_RUNNING = 2 };

/* Loads the measurement-protocol file at `path` (either format) and queues
 * all its conversion records; job 20 stays current. Returns 1 and posts a
 * PassA 3 record whose StringA is the record count, or returns 0 after a
 * PassA 3 record with a location code (the file could not be read, or the
 * job was refused). */
DEVLINK_API int32_t ConvertVtm2Lnt(const char* path);
/* Action CONVERT_NEXT posts the next conversion record (returns 1) or, when
 * none is left, ends job 20 and posts PassA 3 with CONVERSION_COMPLETE
 * (returns 0). CONVERT_DISCARD drops the conversion and ends job 20 without
 * posting (returns 1). Without a running conversion: PassA 3 with
 * CONVERSION_NOT_RUNNING, returns 0. */
DEVLINK_API int32_t DoConvertVtm2Lnt(int32_t action, int32_t ignored);

/* ---- the test requests: each answers by ResultRecords as the tester replies ---- */
DEVLINK_API void Layer1(void);
DEVLINK_API void Layer2(void);
/* 0: B1 calls B2; 1: B2 calls B1. Needs SetConfiguration first. */
DEVLINK_API void DataCall(int32_t direction);
/* kind 0 to 15 a bearer service or teleservice; 16 a call with bearer-capability template templateIndex
 * (0 to 4) and high layer characteristics 0x80 + value. */
DEVLINK_API void Service(int32_t kind, int32_t value, int32_t templateIndex);
DEVLINK_API void Supplimentary(int32_t code, int32_t bearerKind, const char* number, const char* userText);
/* duration "hh:mm"; the user pattern is not sent to the tester. */
DEVLINK_API void BERT(int32_t channel, int32_t serviceIndex, const char* duration, int32_t patternIndex,
                      const char* userPattern, const char* number);
DEVLINK_API void CFI(const char* number);
DEVLINK_API void CFI_Delete(int32_t forwardType, int32_t service, const char* number);
DEVLINK_API void CFI_Provide(int32_t forwardType, int32_t service, const char* number, const char* forwardTo);

/* ---- the handle functions: one connection command each ---- */
DEVLINK_API int32_t _DVLVersion(int32_t count, const char* text);
DEVLINK_API DVLHandle _DVLOpen(int32_t port, const MessageSink* window, uint32_t message, CommCallback callback);
DEVLINK_API int32_t _DVLClose(DVLHandle handle);
DEVLINK_API int32_t _DVLCleanUp(DVLHandle handle);
DEVLINK_API int32_t _DVLSetupLine(DVLHandle handle, const LineSetup* setup);
DEVLINK_API int32_t _DVLSetupTermintation(DVLHandle handle, int32_t on, int32_t value);
DEVLINK_API int32_t _DVLBreakConfiguration(DVLHandle handle);
DEVLINK_API int32_t _DVLCreateTest(DVLHandle handle, const TestBlock* block);
DEVLINK_API int32_t _DVLStartTest(DVLHandle handle);
DEVLINK_API int32_t _DVLBreakTest(DVLHandle handle);
DEVLINK_API int32_t _DVLGetTestResult(DVLHandle handle);
DEVLINK_API int32_t _DVLQDVCreate(DVLHandle handle, const char* folder);
DEVLINK_API int32_t _DVLQDVCancel(DVLHandle handle);
DEVLINK_API int32_t _DVLQDVSave(DVLHandle handle, const char* path);
DEVLINK_API int32_t _DVLClearTR(DVLHandle handle, const TrCommand* command);
DEVLINK_API int32_t _DVLUploadTRL(DVLHandle handle, const TrCommand* command);
DEVLINK_API int32_t _DVLUploadTR(DVLHandle handle, const TrCommand* command, const char* path);

/* ---- the firmware loader: one loader per port 0 to 7 ----
 * Every outcome is a ResultRecord in the loader's own queue, announced by
 * posting RESULT_MESSAGE to `window` (null: no post) with the command code
 * (DVLC_FW_...) in wParam and the port in lParam. Port n opens "COMn" of the
 * port map. The exports return at once. */
/* 0 a loader was created (a port that cannot be opened arrives as a record);
 * 1 port outside 0..7 or no memory. `unused` is not read. */
DEVLINK_API int32_t FW_OpenCommport(const MessageSink* window, int32_t port, int32_t baud, int32_t unused);
/* 1 port outside 0..7; else 0 (also when no loader existed). */
DEVLINK_API int32_t FW_CloseCommport(int32_t port);
/* Why a firmware download could not start: ErrorCodeB of its record (the
 * record announced with wParam 0). Nothing has reached the tester then. */
enum {
    FW_REFUSED_OTHER = 0,
    FW_REFUSED_EMPTY_IMAGE = 1,      /* the firmware file holds no bytes */
    FW_REFUSED_IMAGE_TOO_LARGE = 2,  /* larger than the tester's code range or its block counter */
    FW_REFUSED_FILE_MISSING = 3,     /* no file of that name */
    FW_REFUSED_DANGLING_LINK = 4,    /* a symbolic link whose target does not exist */
    FW_REFUSED_FOLDER = 5,           /* a folder */
    FW_REFUSED_NOT_REGULAR_FILE = 6, /* a FIFO, a device or a socket */
    FW_REFUSED_UNREADABLE = 7,       /* there, but it cannot be opened */
    FW_REFUSED_BAD_CONTAINER = 8,    /* begins as a .BI2 container whose header or parts do not check out */
    FW_REFUSED_NOTHING_NEW = 9,      /* the tester has every part of the container, the same or newer */
    FW_REFUSED_NO_PART_NEEDED = 10,  /* the container holds no part the tester takes and lacks */
    FW_REFUSED_BAD_PART_ID = 11,     /* a part's identification text cannot be read */
    FW_REFUSED_LINE_LOST = 12,       /* the line to the tester is gone */
    FW_REFUSED_BLOCK_SIZE = 13,      /* the tester reports a block size that cannot be used */
};
/* Why a command that had begun failed: ErrorCodeB of its failure record
 * (wParam the command, PassA 0). After a download the tester may hold part
 * of an image. */
enum {
    FW_FAILED_OTHER = 0,            /* none of these: the loader's log tells */
    FW_FAILED_FILE_CHANGED = 1,     /* the firmware file changed, was replaced or removed while it was read */
    FW_FAILED_LINE_LOST = 2,        /* the line to the tester went (an adapter pulled), or the port took no bytes */
    FW_FAILED_NO_ANSWER = 3,        /* the tester stopped answering: every repetition of a request timed out */
    FW_FAILED_REFUSED = 4,          /* the tester kept answering a request (a block, say) negatively */
    FW_FAILED_FILE_UNREADABLE = 5,  /* the firmware file, unchanged, could not be read */
};
/* 1 port outside 0..7 or refused; 2 no loader; 0 accepted. */
DEVLINK_API int32_t FW_Upload(int32_t port, const char* folder);
DEVLINK_API int32_t FW_Download(int32_t port, const char* path);
DEVLINK_API int32_t FW_Start(int32_t port);
/* Reads the port through its first pointer and pops that loader's oldest
 * record: 0 delivered (*Available 1); 1 port outside 0..7 (nothing written);
 * 2 no loader or an empty queue (*Available 0, nothing else written). Text
 * buffers as for ReadStructure. */
DEVLINK_API int32_t FW_ReadStructure(const int32_t* port, int32_t* Available, int32_t* PassA, int32_t* ErrorCodeA,
                                     int32_t* PassB, int32_t* ErrorCodeB, int32_t* PassC, int32_t* ErrorCodeC,
                                     int32_t* PassD, int32_t* ErrorCodeD, char* StringA, char* StringB,
                                     char* StringC, char* StringD, char* StringE, char* StringF, char* StringG,
                                     char* StringH, char* StringI, char* StringJ, char* StringPath);

#ifdef __cplusplus
}  /* extern "C" */

static_assert(sizeof(ResultRecord) == 936);
static_assert(offsetof(ResultRecord, PassA) == 4);
static_assert(offsetof(ResultRecord, ErrorCodeD) == 32);
static_assert(offsetof(ResultRecord, Strings) == 36);
static_assert(offsetof(ResultRecord, StringPath) == 676);
static_assert(sizeof(TestBlock) == TEST_BLOCK_SIZE);
static_assert(sizeof(LineSetup) == LINE_SETUP_SIZE);
static_assert(sizeof(TrCommand) == TR_COMMAND_SIZE);
static_assert(offsetof(CommEvent, connection.text) == 8);
static_assert(offsetof(CommEvent, path) == 4);
static_assert(sizeof(CommEvent) == 268);
#endif
