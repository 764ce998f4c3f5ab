#pragma once
// The toolbar strip Picture1 above the pages: BtnEnh1(0..7) (the strip has
// no index 3, whose dispatcher entry is the Toolbar menu) and BtnEnh2 "Help".
#include <QPushButton>
#include <QWidget>
#include <array>

#include "lintor/runs/run_control.h"

namespace lintor {

inline constexpr int kToolToolbar = 3;  // the Toolbar menu; no button
// While shown, the strip is its buttons' height and this much more.
inline constexpr int kToolbarStripExtraTwips = 80;

inline constexpr const char* kTraceOnCaption = "Trace On";
inline constexpr const char* kTraceOffCaption = "Trace Off";
inline constexpr const char* kAnalyserCaption = "Tracova";
inline constexpr const char* kHelpCaption = "Help";
inline constexpr const char* kReviewButtonCaption = "Review Test";
inline constexpr const char* kResumeButtonCaption = "Resume Test";  // while a report is reviewed

struct ToolbarWidgets {
    QWidget* Picture1 = nullptr;
    std::array<QPushButton*, kToolbarButtonCount> BtnEnh1{};
    QPushButton* BtnEnh2 = nullptr;
};

ToolbarWidgets BuildToolbar(QWidget* parent);

// Shows the strip at its height, or hides it (height 0).
void ShowToolbarStrip(const ToolbarWidgets& toolbar, bool shown);

}  // namespace lintor
