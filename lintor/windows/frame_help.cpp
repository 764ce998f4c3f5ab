/*
 * Gives caption help to registered frames through one event filter, with a map from frame to tip
 * and reference. A move sets or clears the help pointer, and a release then goes by that pointer,
 * not by its own position.
 */
#include "lintor/windows/frame_help.h"

#include <QMouseEvent>

#include "lintor/windows/help_cursor.h"
#include "common/twips.h"
#include "lintor/pages/line_page_rules.h"
#include "lintor/pages/report.h"

namespace lintor {

void FrameHelp::Watch(QGroupBox* frame, Tip tip, int reference) {
    frames_[frame] = {std::move(tip), reference};
    // Without tracking, moves would arrive only while a button is held.
    frame->setMouseTracking(true);
    frame->installEventFilter(this);
}

bool FrameHelp::eventFilter(QObject* watched, QEvent* event) {
    const auto it = frames_.find(watched);
    if (it == frames_.end()) return false;
    auto* frame = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::MouseMove) {
        // The position is in pixels, the strip height in twips, hence the factor.
        const int y = static_cast<QMouseEvent*>(event)->position().toPoint().y();
        if (y * kTwipsPerPixel < line_page::kCaptionStripTwips) {
            frame->setToolTip(it->second.tip() + report::kHelpSuffix);
            frame->setCursor(HelpCursor());
        } else {
            frame->setToolTip("");
            frame->unsetCursor();
        }
    } else if (event->type() == QEvent::MouseButtonRelease && ShowsHelpCursor(frame) && open) {
        open(it->second.reference);
    }
    // The frame still handles the event itself.
    return false;
}

}  // namespace lintor
