#pragma once
// The numbered button sets of the program's message box: the number a
// caller hands `ShowMessage` (only its low four bits count). frmmsgbox.cpp
// gives each set its buttons; any other number shows "OK" alone.
namespace lintor {

inline constexpr int kButtonSetOk = 0;
inline constexpr int kButtonSetYesNo = 4;
inline constexpr int kButtonSetRetryCancel = 5;
inline constexpr int kButtonSetSaveExit = 8;   // "Save & Exit", "Exit Only", "Cancel"
inline constexpr int kButtonSetSaveNew = 9;    // "Save & New", "New Only", "Cancel"
inline constexpr int kButtonSetSaveAuto = 10;  // "Save & Auto", "Auto Only", "Cancel"
inline constexpr int kButtonSetHardwareSelect = 11;

}  // namespace lintor
