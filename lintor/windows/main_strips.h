#pragma once
// The strips below the pages: the run strip (RunTest, PreviousButton,
// NextButton) and the status strip with the numbers of the current call.
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <array>

#include "lintor/runs/run_control.h"
#include "lintor/windows/toolbar_strip.h"

namespace lintor {

inline constexpr int kStatusLabelCount = 4;  // Label1(0) title, (1) called, (2) connected, (3) calling

struct RunStripWidgets {
    QWidget* strip = nullptr;
    QPushButton* RunTest = nullptr;
    QPushButton* PreviousButton = nullptr;
    QPushButton* NextButton = nullptr;
};

struct StatusStripWidgets {
    std::array<QGroupBox*, kStatusFrameCount> Frame2{};
    std::array<QLabel*, kStatusLabelCount> Label1{};
};

// Help references of the status strip's frames Frame2(0..4).
inline constexpr std::array<int, kStatusFrameCount> kStatusFrameHelp{303, 304, 305, 307, 306};
// Their tool tips are FrameTips(i + 4).
inline constexpr int kStatusFrameTipOffset = 4;
inline constexpr int kStatusCaptionStripTwips = 166;

RunStripWidgets BuildRunStrip(QWidget* parent);
StatusStripWidgets BuildStatusStrip(QWidget* parent);

// A strip button as run control describes it.
void ShowStripButton(QPushButton* button, const StripButton& state);

}  // namespace lintor
