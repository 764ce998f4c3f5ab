#pragma once
// What the older tester generation reports differently: the texts the old
// build of the job API makes of a found line, an incoming call and the
// connection information (unsolicited 0x85, posted as job 30). The body is
// the connection's zero-padded copy of the reply, so a text that runs to the
// reply's end stops at its padding.
#include "devlink/devlink.h"
#include "devlink/events/record_fields.h"

namespace devlink {

// Line found (0x82): StringA the interface byte, StringB the state byte, in decimal.
void OlderLineFoundTexts(ResultRecord& record, fields::Bytes body);
// Incoming call (0x83): StringG to StringJ the bytes 30, 31, 58 and 59 in decimal.
void OlderIncomingCallTexts(ResultRecord& record, fields::Bytes body);
// Connection information (0x85): the record of job 30, by the kind in byte 2.
ResultRecord ConnectionInfoRecord(fields::Bytes body);

}  // namespace devlink
