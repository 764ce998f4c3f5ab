/*
 * Builds the sequence of records for one converted file out of small helpers that all return a
 * Rec. Each helper fills the pass value, the code and the strings in a fixed layout, and
 * CompleteFile chains them from the opening count to the closing state. ToResultRecord then turns
 * a Rec into the fixed-size struct of the device link. The helpers share no state, so a test can
 * also build single records or change the returned vector.
 */
#pragma once
// Conversion records as the device link's replay converter hands them out
// (job 20), for the tests of the converter and of the review dialog.
#include <cstring>
#include <string>
#include <vector>

#include "devlink/devlink.h"

namespace lintor::conversion_records {

struct Rec {
    int pass = PASS_OK;
    int code = 0;
    std::vector<std::string> strings;  // StringA .. StringJ
    std::string path;
};

// The count travels as text in the first string; the other strings are left out and end up empty
// in the ResultRecord.
inline Rec Start(int count) { return {PASS_OK, 0, {std::to_string(count)}, ""}; }
inline Rec End(int code = CONVERSION_COMPLETE) { return {PASS_CONVERSION_STATE, code, {}, ""}; }
// Resizing to eight first puts the marker "1" at index 8 and the line number at index 9, however
// few values are given. Line(9, label, {"1", "(S-Bus)"}) has text at 0 and 1, empty strings at 2
// to 7, "1" at 8 and "9" at 9. Values beyond the eighth are dropped.
inline Rec Line(int n, const std::string& label, std::vector<std::string> values) {
    values.resize(8);
    values.push_back("1");
    values.push_back(std::to_string(n));
    return {PASS_OK, 0, values, label};
}
// Same layout as Line, but index 8 holds "2" and index 9 the result type, so a reader can tell the
// two kinds apart.
inline Rec Result(int type, int pass, int code, std::vector<std::string> values, const std::string& name = "") {
    values.resize(8);
    values.push_back("2");
    values.push_back(std::to_string(type));
    return {pass, code, values, name};
}

// The records of a complete file, in the device link's order.
inline std::vector<Rec> CompleteFile() {
    // 60 is the number of records built here, first and last included: 11 in this list, 16
    // services, 25 supplementary services, 4 more of that type, 3 BERT parts and the end. Keep it
    // in step when adding or removing a record.
    std::vector<Rec> r{Start(60),
                       Line(4, "Date", {"24-01-31"}),
                       Line(5, "Time", {"09:05:00"}),
                       Line(6, "B1 Number", {"0891234567"}),
                       Line(7, "B2 Number", {"0891234567"}),
                       Line(8, "Speech Number", {"0897654321"}),
                       Line(9, "Connection Point #", {"1", "(S-Bus)"}),
                       Line(10, "Termination Point Fitted", {"0", "1", "0", "<vtm don't contain this info>"}),
                       Result(DVLC_LAYER1, PASS_OK, 0, {"40.2V", "Non-Restricted", "-1.5V"}, "Layer1()"),
                       Result(DVLC_LAYER2, PASS_OK, 0, {"TE  P_MP DSS1"}, "Layer2()"),
                       Result(DVLC_DATA_CALL, PASS_FAILED_WITH_CODE, RESULT_NOT_TESTED, {}, "DataCall()")};
    for (int i = 0; i < 16; ++i)
        r.push_back(Result(DVLC_SERVICE, i == 6 ? PASS_FAILED_WITH_CODE : PASS_OK, i == 6 ? 16 : 0,
                           {std::to_string(i)}, "Service( " + std::to_string(i) + " )"));
    // The numbers are deliberately listed rather than counted, as they are not in ascending order
    // and 13 does not occur. Only 25 is given as not tested.
    for (int s : {2, 3, 5, 0, 1, 6, 7, 9, 10, 11, 14, 15, 4, 16, 17, 18, 19, 20, 21, 22, 23, 12, 8, 24, 25})
        r.push_back(Result(DVLC_SUPPL_SERVICE, s == 25 ? PASS_FAILED_WITH_CODE : PASS_OK,
                           s == 25 ? RESULT_NOT_TESTED : 0, {std::to_string(s), "0"}, "Supplimentary"));
    r.push_back(Result(DVLC_SUPPL_SERVICE, PASS_OK, 0, {"100", "0891234567"}));
    r.push_back(Result(DVLC_SUPPL_SERVICE, PASS_OK, 0, {"101", "<vtm don't contain this info>"}));
    r.push_back(Result(DVLC_SUPPL_SERVICE, PASS_OK, 0, {"102", "Lintor dest sub adr"}));
    r.push_back(Result(DVLC_SUPPL_SERVICE, PASS_OK, 0, {"103", "<vtm don't contain this info>"}));
    r.push_back(Result(DVLC_BERT, PASS_OK, 0, {"<unknown>", "<unknown>", "01:30", "B2", "0", "Speech"}, "BERT( ):1"));
    r.push_back(Result(DVLC_BERT, PASS_OK, 0, {"0891234567"}, "BERT( ):2"));
    r.push_back(Result(DVLC_BERT, PASS_OK, 0, {"3", "05:01:00", "1.00 E-7", "0%", "1%", "2%", "3%"}, "BERT( ):3"));
    r.push_back(End());
    return r;
}

// The record as the device link queues it.
inline ResultRecord ToResultRecord(const Rec& rec) {
    // The struct starts zeroed and the copies below stop one byte short of each field, so a text
    // that is too long is cut and still ends in a NUL.
    ResultRecord r{};
    r.PassA = rec.pass;
    r.ErrorCodeA = rec.code;
    for (std::size_t i = 0; i < rec.strings.size() && i < RESULT_TEXT_COUNT; ++i)
        std::strncpy(r.Strings[i], rec.strings[i].c_str(), RESULT_TEXT_SIZE - 1);
    std::strncpy(r.StringPath, rec.path.c_str(), RESULT_PATH_SIZE - 1);
    return r;
}

}  // namespace lintor::conversion_records
