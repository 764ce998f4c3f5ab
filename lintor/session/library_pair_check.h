#pragma once
// Tries a generation's library pair before it is copied into the program
// folder. A pair that does not load on this computer (an empty or damaged
// file, another processor's build), that lacks a function Lintor or the
// Firmware program calls, or that answers the other generation's version,
// would stop every later connection or update; it is found here, in the
// pair-check program, so a bad file ends only that process.
#include <QString>
#include <optional>

namespace lintor {

inline constexpr const char* kPairCheckProgram = "pair-check";
// Loading two libraries takes milliseconds; a pair still busy after this hangs.
inline constexpr int kPairCheckTimeoutMs = 10000;

struct PairCheckFailure {
    QString file;    // the library that cannot be used (or the check program)
    QString reason;
};

// The version text the generation's device link must answer.
const char* ExpectedPairVersion(int generation);

// Loads the generation's pair from its folder below `programDir` with the
// program `checker`; nothing when the pair loads and answers its version.
std::optional<PairCheckFailure> CheckLibraryPair(const QString& checker, const QString& programDir, int generation);

}  // namespace lintor
