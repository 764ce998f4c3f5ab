/*
 * Keeps a fixed array of titles and prompts in which an entry's number is its position, so a row
 * put in the middle would move the later ones to other numbers. The lookup checks the number and
 * returns views of the array's text without copying it. The whole-table function goes through the
 * same lookup for each number and copies the text into the strings of a MessageTable.
 */
#include "common/message_table_builtin.h"

#include <array>

namespace lintor {

namespace {

// The same wording as the shipped "dat/msgbox.dat".
constexpr std::array<BuiltInMessage, kMessageEntryCount> kBuiltIn{{
    {"", ""},
    {"Exit Lintor", "The results of this test run have not been saved.\r\nSave them before you exit?\r\n"},
    {"Lintor", "The tester is not connected.\r\n"},
    {"Test Running", "A test is running.\r\nStop it before you review saved results.\r\n"},
    {"Numbers Missing", "This test needs both the B1 and the B2 number.\r\nEnter them on the Line Test page.\r\n"},
    {"Bit Error Test Stopped",
     "The bit error test was stopped before its set time.\r\nIts results cover only the time it ran.\r\n"},
    {"Number Missing", "The M.S.N. / D.D.I. test needs a number to dial.\r\nEnter it on the Services page.\r\n"},
    {"Lintor", "The tester did not answer.\r\n"},
    {"Lintor", "The test was stopped.\r\n"},
    {"Next Page", "Go on to the next test page.\r\n"},
    {"Bit Error Test Passed", "The bit error test ended without errors.\r\n"},
    {"Bit Error Test Failed", "The bit error test ended with errors.\r\nSee the G.821 results.\r\n"},
    {"Automatic Test Passed", "The automatic test has ended.\r\nAll tests passed.\r\n"},
    {"Automatic Test Failed", "The automatic test has ended.\r\nNot all tests passed.\r\n"},
    {"Lintor", "The stored test could not be loaded.\r\n"},
    {"New Test", "The results of this test run have not been saved.\r\nSave them before you start a new test?\r\n"},
    {"No Answer",
     "The tester did not answer on the serial port.\r\nCheck the cable and that the tester is switched on.\r\n"},
    {"Serial Port Error", "The serial port could not be opened.\r\nRetry, or choose the tester's hardware again.\r\n"},
    {"Automatic Test",
     "The results of this test run have not been saved.\r\nSave them before the automatic test starts?\r\n"},
    {"No Line", "No line was detected, or the U interface did not synchronise.\r\nCheck the connection to the line.\r\n"},
    {"Call Forwarding Active", "Call forwarding is active on this line.\r\nCalls to this line may not reach the tester.\r\n"},
}};

}  // namespace

// Both bounds are checked before the number becomes an unsigned index: -1 and 21 give two empty
// views, while 20 still reaches the last row. The views point at string literals, so a caller may
// keep them for as long as the program runs.
BuiltInMessage BuiltInMessageText(int entry) {
    if (entry < 0 || entry >= kMessageEntryCount) return {};
    return kBuiltIn[static_cast<std::size_t>(entry)];
}

MessageTable BuiltInMessageTable() {
    MessageTable table;
    for (int entry = 0; entry < kMessageEntryCount; ++entry) {
        // Assigning a view to a std::string copies its characters, so the table owns its text and
        // can be changed without touching the array.
        table.Titles[entry] = BuiltInMessageText(entry).title;
        table.Prompts[entry] = BuiltInMessageText(entry).prompt;
    }
    return table;
}

}  // namespace lintor
