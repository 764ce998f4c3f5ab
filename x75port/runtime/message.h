#pragma once
// The messages the protocol instances exchange, and the queues that link them.
// Buffers come from a fixed pool; a buffer is in at most one queue (or the
// free list) at a time.
#include <cstddef>
#include <cstdint>
#include <span>

namespace x75 {

// Instance slots of a device's protocol stack.
enum InstanceSlot : std::uint8_t {
    kSlotCodec = 1,
    kSlotLayer2 = 2,
    kSlotLayer3 = 3,
    kInstanceSlots = 6,
};

constexpr std::uint8_t kNoInstance = 240;        // no handler is running
constexpr std::uint8_t kSenderOutside = 63;      // buffer taken outside any handler
constexpr std::uint8_t kFreeMark = 0xFF;         // destination/sender/handler of a free buffer

// Message codes.
enum MessageCode : std::uint8_t {
    MSG_EXPIRY = 0x03,
    MSG_RELEAS_R = 0x21,
    MSG_DATA_R = 0x22,
    MSG_ESTABL_I = 0x26,
    MSG_RELEAS_I = 0x29,
    MSG_DDATA_I = 0x2A,
    MSG_RELEAS_C = 0x2B,
    MSG_PDATA_R = 0x30,
    MSG_PDATA_I = 0x36,
    MSG_CONFIGURE = 0xE7,
    MSG_QUEUE_FULL = 0xE8,
    MSG_QUEUE_FREE = 0xE9,
    MSG_LINE_LOST = 0xEA,  // the device to layer 3: the serial line is gone
};

// Message classes.
enum MessageClass : std::uint8_t {
    kClassLinkApi = 0,
    kClassCodec = 1,
    kClassLayer2 = 2,
    kClassLayer3 = 3,
    kClassTimer = 4,
};

// Offsets inside the payload.
enum PayloadOffset : std::size_t {
    kPayloadAddress = 0,
    kPayloadControl1 = 1,
    kPayloadControl2 = 2,
    kPayloadSignalCode = 3,
    kPayloadData = 4,
};

// The largest payload of any build; a pool's profile may allow less (capacity).
constexpr std::size_t kMaxMessagePayload = 2052;

struct MessageBuffer {
    MessageBuffer* next = nullptr;
    std::uint8_t destination = kFreeMark;
    std::uint8_t sender = kFreeMark;
    std::uint8_t handler = kFreeMark;
    std::uint8_t code = 0;
    std::uint8_t msgClass = 0;
    std::uint16_t length = 0;    // payload bytes in use
    std::uint16_t capacity = 0;  // payload bytes this pool allows
    std::uint8_t payload[kMaxMessagePayload] = {};

    bool IsFree() const { return destination == kFreeMark && sender == kFreeMark && handler == kFreeMark; }
    std::span<std::uint8_t> Payload() { return {payload, capacity}; }
    std::span<const std::uint8_t> Used() const { return {payload, length}; }
};

struct MsgQueue {
    MessageBuffer* first = nullptr;
    MessageBuffer* last = nullptr;
};

void queue_init(MsgQueue* q);
void queue_put(MsgQueue* q, MessageBuffer* buffer);
MessageBuffer* queue_get(MsgQueue* q);
std::size_t queue_count(const MsgQueue* q);

}  // namespace x75
