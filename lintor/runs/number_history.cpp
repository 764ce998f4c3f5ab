/*
 * Keeps the two number lists in step, so that one index names one pair in both.
 */
#include "lintor/runs/number_history.h"

namespace lintor {

void NumberHistory::Remember(const std::string& b1, const std::string& b2) {
    // Without a match m stays 13 and the oldest pair is overwritten.
    int m = kHistoryLength;
    for (int k = 1; k <= kHistoryLength; ++k) {
        if (B2History[k] == b2 && B1History[k] == b1) {
            m = k;
            break;
        }
    }
    // A match at entry 4 moves entries 1 to 3 down to 2 to 4 and leaves 5 to 13 alone.
    for (int i = m; i >= 1; --i) {
        B1History[i] = B1History[i - 1];
        B2History[i] = B2History[i - 1];
    }
    B1History[1] = b1;
    B2History[1] = b2;
}

void NumberHistory::Delete(int row) {
    if (row < 1 || row > kHistoryLength) return;
    for (int i = row; i < kHistoryLength; ++i) {
        B1History[i] = B1History[i + 1];
        B2History[i] = B2History[i + 1];
    }
    B1History[kHistoryLength].clear();
    B2History[kHistoryLength].clear();
}

}  // namespace lintor
