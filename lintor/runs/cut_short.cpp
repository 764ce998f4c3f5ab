/*
 * Crosses the results that an interrupted run left open, choosing by page number which cells of
 * the model to touch. Any other page number changes nothing.
 */
#include "lintor/runs/cut_short.h"

#include "lintor/runs/bert_run.h"
#include "lintor/runs/run_control.h"

namespace lintor {

namespace {
// A cell that already holds a result keeps it, so a finished pass or failure survives the
// interruption.
void CrossIfUntested(report::ResultCell& cell, const std::string& cause) {
    if (cell.state == report::CellState::Empty) cell = {report::CellState::Fail, cause};
}
}  // namespace

void MarkUnfinished(report::ReportPages& pages, int page, const std::string& cause) {
    switch (page) {
        case kLinePage: {
            report::LinePage& line = pages.line;
            for (report::ResultCell* cell : {&line.layer1, &line.layer2, &line.b1b2, &line.b2b1})
                CrossIfUntested(*cell, cause);
            break;
        }
        case kServicesPage: {
            auto cross = [&cause](auto& rows) {
                for (report::ServiceRow& row : rows)
                    if (row.checked) CrossIfUntested(row.cell, cause);
            };
            cross(pages.services.bearer);
            cross(pages.services.tele);
            cross(pages.services.supplementary);
            break;
        }
        case kBertPage:
            // These results are plain texts with no place for a cause, so `cause` is unused here;
            // figures already received are overwritten.
            pages.bert.g821.fill(kG821FailedCaption);
            break;
        default:
            break;
    }
}

}  // namespace lintor
