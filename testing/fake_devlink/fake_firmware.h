#pragma once
// Script exports of the fake firmware loader (fake_devlink_firmware). One
// loader at a time; everything runs on the caller's thread and every post
// goes to the window of the last FW_OpenCommport.
#include <stdint.h>

#include "devlink/devlink.h"

extern "C" {
// Forgets the loader, the scripted answers and results, the calls and the notice callback.
using FakeFirmware_ResetFn = void (*)();
// Makes FW_OpenCommport (command 23) or FW_Download (26) return `result`
// without doing anything else.
using FakeFirmware_RefuseFn = void (*)(int32_t command, int32_t result);
// When the export of `onCommand` (23 open, 26 download, 27 start) accepts:
// queue `record` (unless null) and post RESULT_MESSAGE with `wParam`.
// Several answers to one command follow in the order given.
using FakeFirmware_AnswerFn = void (*)(int32_t onCommand, int32_t wParam, const ResultRecord* record);
// Posts `wParam` now; `record` (unless null) is queued only while a loader
// is open, as a closed loader has freed its queue.
using FakeFirmware_PostFn = void (*)(int32_t wParam, const ResultRecord* record);
// Gives a notice to the program's callback, as the library does.
using FakeFirmware_NoticeFn = void (*)(int32_t kind, int32_t icon, const char* text);
// The calls so far, "name(args);...", into `buffer`; returns the length.
using FakeFirmware_CallsFn = int32_t (*)(char* buffer, int32_t size);
}
