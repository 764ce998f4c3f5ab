#pragma once
// The decoding of the tester's test replies: small decoders that turn the
// values of one reply into a result record, and the table that picks the
// decoder by running job and reply code. The live translation runs the
// table; the replay converter calls the value decoders on the blocks in
// which the tester stored the same values.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "devlink/connection/reply_layout.h"
#include "devlink/core/job_api.h"
#include "devlink/core/location_code.h"
#include "devlink/devlink.h"
#include "devlink/events/record_fields.h"
#include "devlink/handles/kelmor_devlink.h"
#include "devlink/profile.h"

namespace devlink::decode {

using fields::Bytes;

// ---- value decoders, shared by the live translation and the converter ----

struct Outcome {
    std::int32_t pass = 0;
    std::int32_t code = 0;
};

// StringA the voltage, StringB the restriction text, StringC the level.
void Layer1Texts(Bytes bytes, const Layer1Layout& layout, ResultRecord& record);
// Five characters and "V", with a decimal point for the tester's comma.
std::string Volts(Bytes bytes, std::size_t offset);
// The layer 2 text of a live reply: "TE  " and the modes flagged, then the protocol.
std::string Layer2FlagsText(bool multipoint, bool pointToPoint);
// The layer 2 text of a stored mode (1 P_P, 2 P_MP, above: ERROR).
std::string Layer2ModeText(std::uint8_t mode);
// A service result: failed gives PassA 2 with the cause, else PassA 1 with `passedCode`.
Outcome ServiceOutcome(Bytes bytes, const ServiceLayout& layout, std::int32_t passedCode);
// A supplementary status character both the live reply and the stored
// results use ("+", "p", "t", "-", "?"); nothing for the others.
std::optional<Outcome> SupplementaryStatus(char status, std::uint8_t code);
// The G.821 figures: StringA the error count, StringC the rate, StringD .. StringG the percentages.
void BertFigures(Bytes bytes, const BertFiguresLayout& layout, ResultRecord& record);

// ---- the live table ----

// What a decoder of a live reply works on and the steps it may take.
class ReplyContext {
public:
    ReplyContext(JobApi& jobApi, CKelmorDevlink& connections, Bytes replyBody)
        : api(jobApi), handles(connections), state(jobApi.State()), job(state.currentJob), body(replyBody) {}

    std::uint8_t At(std::size_t offset) const { return fields::Byte(body, offset); }
    // LocationCode of this module for the running job.
    std::int32_t Location(Site site) const;
    // Ends the job and posts with wParam = ErrorCodeA.
    void End();
    // Posts with wParam = ErrorCodeA, lParam the job; the job goes on.
    void PostInterim();
    // PassA 1 with the code of a passed reply.
    void Passed();
    // PassA 0: a code this job does not expect; ends the job.
    void Unexpected();

    JobApi& api;
    CKelmorDevlink& handles;
    JobState& state;
    const std::int32_t job;
    const Bytes body;
    ResultRecord record{};
};

using ReplyDecoder = void (*)(ReplyContext& reply);

// A decoder for one job (kAnyJob: every job without a row of its own) and reply code.
inline constexpr std::int32_t kAnyJob = -1;
struct ReplyRoute {
    std::int32_t job;
    std::uint8_t code;
    ReplyDecoder decode;
};

// The table of a build: the old build's own rows ahead of the new build's.
std::span<const ReplyRoute> ReplyRoutes(const Profile& profile);

// Runs the decoder of (running job, reply code); a job that expects other
// codes gets Unexpected; a job without rows ignores the reply.
void DecodeReply(std::span<const ReplyRoute> routes, ReplyContext& reply);

}  // namespace devlink::decode
