#pragma once
// Script exports of the fake device link (testing/fake_devlink). A test
// binds them with dlsym from the same library the program under test loads.
#include <stdint.h>

#include "devlink/devlink.h"

extern "C" {
// Forgets every scripted answer, record and call; waits for pending posts.
using FakeDevlink_ResetFn = void (*)();
// When the request of job `onRequest` is made: after `delayMs`, queue
// `record` (unless it is null) and post RESULT_MESSAGE with lParam `postJob`.
using FakeDevlink_AnswerFn = void (*)(int32_t onRequest, int32_t postJob, int32_t delayMs, const ResultRecord* record);
// Like FakeDevlink_Answer, but for the next request of `onRequest` only;
// several of them answer that job's requests one after the other.
using FakeDevlink_AnswerOnceFn = void (*)(int32_t onRequest, int32_t postJob, int32_t delayMs,
                                          const ResultRecord* record);
// Queues `record` (unless null) and posts `job` at once, from the caller's thread.
using FakeDevlink_PostFn = void (*)(int32_t job, const ResultRecord* record);
// Gives a notice as the library does: from a thread of its own, to the
// callback of SetNoticeCallback; returns when that call returned.
using FakeDevlink_NoticeFn = void (*)(int32_t kind, int32_t icon, const char* text);
// The requests made so far, as "name(args);..." into `buffer`; returns the length.
using FakeDevlink_CallsFn = int32_t (*)(char* buffer, int32_t size);
}
