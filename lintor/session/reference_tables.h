#pragma once
// The reference tables read once at start from the program folder, the
// cause texts behind every error message, and the help index pages.
//   dat/supbearer.Dat             bearer of each supplementary row (UDI / SPEECH)
//   dat/CIP2TXT.Dat               names of the bearer capabilities, one a line
//   dat/FrameMsg.Dat              tool tips of the frames, from 1, one a line
//   webpages/CAUSE_HELP_REF.htm   cause texts: the link text of each ">Ref #n" row
// Lines or numbers beyond a table's capacity are ignored. A table file that
// holds nothing, or a line that is no text, is refused: the program would
// otherwise start with empty names and tips and say nothing.
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace lintor {

inline constexpr int kSupplementaryBearerCapacity = 25;  // 0..24
inline constexpr int kBearerNameCapacity = 101;          // 0..100
inline constexpr int kFrameTipCapacity = 101;            // 1..100 in use
inline constexpr int kCauseTextCapacity = 301;           // 0..300
inline constexpr int kBearerUdi = 1;
inline constexpr int kBearerSpeech = 0;
// The error number with which a bad bearer word rejects supbearer.Dat.
inline constexpr int kBadBearerWordError = 100;
// A line of the three dat/ tables: a name, a tool tip or a name and its bearer.
inline constexpr std::size_t kMaxTableLineLength = 255;

inline constexpr const char* kSupBearerFile = "dat/supbearer.Dat";
inline constexpr const char* kBearerNamesFile = "dat/CIP2TXT.Dat";
inline constexpr const char* kFrameTipsFile = "dat/FrameMsg.Dat";
inline constexpr const char* kCauseIndexFile = "webpages/CAUSE_HELP_REF.htm";
inline constexpr const char* kHelpIndexFile = "webpages/HTML_HELP_REF.htm";
inline constexpr const char* kWebPagesFolder = "webpages";

using CauseTextTable = std::array<std::string, kCauseTextCapacity>;

struct ReferenceTables {
    std::array<int, kSupplementaryBearerCapacity> SupplementaryBearer;
    std::array<std::string, kBearerNameCapacity> BearerNames;
    int BearerNameCount = 0;
    std::array<std::string, kFrameTipCapacity> FrameTips;
    CauseTextTable CauseTexts;

    ReferenceTables() { SupplementaryBearer.fill(kBearerUdi); }
};

// Each parser fills its table of `tables` from a file's bytes.
// false with *error when the file is rejected: empty, a line that is no
// text, or (supbearer.Dat) a bearer word that is neither UDI nor SPEECH.
bool ParseSupplementaryBearer(std::string_view bytes, ReferenceTables& tables, std::string* error);
bool ParseBearerNames(std::string_view bytes, ReferenceTables& tables, std::string* error);
bool ParseFrameTips(std::string_view bytes, ReferenceTables& tables, std::string* error);
void ParseCauseTexts(std::string_view bytes, ReferenceTables& tables);

// Reads the four files below `programDir`; nullopt with *error naming the
// file when one is missing or rejected.
std::optional<ReferenceTables> readcauses(const std::string& programDir, std::string* error);

// "Error" + the number (a blank before non-negative numbers) + " : " + the
// cause text (or "** Unknown Message **") + " {Click for more Assistance}".
std::string ErrorText(long long cause, const CauseTextTable& texts);

// The link of reference n in an index page's bytes: the href of the first
// link after the row holding ">Ref #n<", before that row's "</tr>".
std::optional<std::string> FindHelpLink(std::string_view indexBytes, int reference);

struct HelpTarget {
    std::string path;      // an existing-or-not file inside the webpages folder
    std::string fragment;  // without "#"
};
// Where a link of an index page leads; nullopt when it names another scheme,
// an absolute path, or a place outside `webPagesDir`.
std::optional<HelpTarget> ResolveHelpLink(const std::string& webPagesDir, std::string_view link);

}  // namespace lintor
