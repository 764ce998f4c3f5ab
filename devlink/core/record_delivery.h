#pragma once
// Writing one ResultRecord into a caller's buffers, as ReadStructure and
// FW_ReadStructure deliver it.
#include "devlink/core/job_api.h"

namespace devlink {

// The eight numbers, each text up to its NUL (one that fills its field gets
// the NUL after it), and *available = 1. The reserved word is not delivered.
void DeliverRecord(const ResultRecord& record, const RecordBuffers& out);

}  // namespace devlink
