#pragma once
// Hands a queued record out through the read export's pointers, like the
// library: each text field whole, then a NUL.
#include <cstring>

#include "devlink/devlink.h"

namespace fake_devlink {

inline void RecordOut(const ResultRecord& r, int32_t* PassA, int32_t* ErrorCodeA, int32_t* PassB,
                      int32_t* ErrorCodeB, int32_t* PassC, int32_t* ErrorCodeC, int32_t* PassD, int32_t* ErrorCodeD,
                      char* const (&texts)[RESULT_TEXT_COUNT], char* StringPath) {
    *PassA = r.PassA, *ErrorCodeA = r.ErrorCodeA, *PassB = r.PassB, *ErrorCodeB = r.ErrorCodeB;
    *PassC = r.PassC, *ErrorCodeC = r.ErrorCodeC, *PassD = r.PassD, *ErrorCodeD = r.ErrorCodeD;
    for (int i = 0; i < RESULT_TEXT_COUNT; ++i) {
        std::memcpy(texts[i], r.Strings[i], RESULT_TEXT_SIZE);
        texts[i][RESULT_TEXT_SIZE] = '\0';
    }
    std::memcpy(StringPath, r.StringPath, RESULT_PATH_SIZE);
    StringPath[RESULT_PATH_SIZE] = '\0';
}

}  // namespace fake_devlink
