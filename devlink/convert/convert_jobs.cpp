/*
 * Runs the conversion as a job in two stages: one call loads a file and makes its records, then
 * repeated calls hand them out one by one. The job stays open between the calls and ends when the
 * records run out, are discarded or the file can't be loaded. Each stage holds the API lock
 * throughout and reports through the shared current record.
 */
#include "devlink/convert/convert_jobs.h"

#include "devlink/connection/scratch_folder.h"
#include "devlink/convert/converter_sites.h"
#include "devlink/events/record_fields.h"

namespace devlink {
namespace {

constexpr std::int32_t kJob = DVLC_COMVERV_VTM2LNT;

}  // namespace

std::int32_t ConvertJobs::ConvertVtm2Lnt(const char* path) {
    auto held = api_.Hold();
    ResultRecord& record = api_.State().currentRecord;
    record = {};
    record.PassA = PASS_CONVERSION_STATE;
    if (path == nullptr) {
        Mark(kJob, sites::kNoPath);
        PostLocation(kJob);
        return 0;
    }
    Mark(kJob, kSiteBegin);
    if (!api_.BeginJob(kJob)) return 0;
    record.PassA = PASS_CONVERSION_STATE;

    converter_.Reset();
    // Records not yet taken from an earlier conversion must not come out ahead of the new ones.
    api_.Conversions().Clear();
    if (!converter_.Load(path)) {
        record.ErrorCodeA =
            LocationCode(LocationModule::ConverterLoading, kSubCodeConverterLoading, sites::kFileNotLoaded);
        api_.EndJob();
        Post(kWParamNoCode, kJob);
        return 0;
    }
    converter_.MakeRecords();
    record.PassA = PASS_OK;
    fields::SetText(record, fields::Text::A, std::to_string(converter_.RecordCount()));
    // The job is deliberately not ended here, since DoConvertVtm2Lnt() works only while it is
    // current.
    Post(kWParamNoCode, kJob);
    return 1;
}

std::int32_t ConvertJobs::DoConvertVtm2Lnt(std::int32_t action) {
    auto held = api_.Hold();
    ResultRecord& record = api_.State().currentRecord;
    record = {};
    record.PassA = PASS_CONVERSION_STATE;
    if (api_.CurrentJob() != kJob) {
        record.ErrorCodeA = CONVERSION_NOT_RUNNING;
        Post(CONVERSION_NOT_RUNNING, kJob);
        return 0;
    }
    switch (action) {
    case CONVERT_NEXT:
        // With three records waiting, three calls return 1; the fourth finds none, ends the job
        // and returns 0.
        if (const auto next = api_.Conversions().Pop()) {
            api_.PostResult(*next, kWParamNoCode, kJob);
            return 1;
        }
        api_.EndJob();
        record.ErrorCodeA = CONVERSION_COMPLETE;
        Post(CONVERSION_COMPLETE, kJob);
        return 0;
    case CONVERT_DISCARD:
        converter_.Reset();
        api_.Conversions().Clear();
        api_.EndJob();
        record.ErrorCodeA = CONVERSION_COMPLETE;
        return 1;
    default:
        // The job and the waiting records stay as they are, so a valid action can still follow.
        Mark(kJob, sites::kUnknownAction);
        PostLocation(kJob);
        return 0;
    }
}

std::int32_t ConvertJobs::SpeechCall() {
    // A test entry: the first call starts replaying the fixed file, every later one takes the next record.
    if (speechCallStarted_.exchange(true)) return DoConvertVtm2Lnt(CONVERT_NEXT);
    const auto folder = ScratchFolder();
    if (!folder) return ConvertVtm2Lnt(nullptr);
    return ConvertVtm2Lnt((*folder + kSpeechCallFile).c_str());
}

}  // namespace devlink
