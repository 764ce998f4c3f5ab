#pragma once
// The services page: the 40 service tests with their tick boxes, captions
// and result cells, the number to dial and the sub-address to send, and the
// received digits. It shows the page model and forwards the user's changes;
// the services run fills it.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>
#include <array>
#include <functional>
#include <vector>

#include "lintor/windows/line_page.h"
#include "lintor/windows/frame_help.h"
#include "lintor/runs/run_control.h"
#include "lintor/runs/services_rules.h"

class QCheckBox;

namespace lintor {

inline constexpr int kSubAddressMaxLength = 19;
inline constexpr const char* kSubAddressSettingKey = "Parameters/Teleservices SubAddress Number";
inline constexpr int kServicesBlinkMs = 250;
inline constexpr int kFrameHelpReferenceBase = 308;  // 308 bearer, 309 teleservices, 310 supplementary
inline constexpr int kServiceFrameCount = 3;

// The captions of the 40 service kinds, in run order.
extern const std::array<const char*, kServiceCount> kServiceCaptions;

class FormServices : public QWidget {
    Q_OBJECT
public:
    FormServices(report::ServicesPage& model, const RunControl& run, QWidget* parent = nullptr);
    void ShowModel();
    // The step has ended: the blink stops, the caption turns black.
    void EndBlink();

    // Set by the main window.
    std::function<void()> hideTestTitle;      // the "Test Title" frame
    std::function<void()> setserviceenables;
    std::function<void(int n)> showCauseHelp;
    std::function<void(int reference)> showHelpRef;
    ServiceEnables enables;                   // from the last setserviceenables
    const std::array<std::string, kFrameTipCapacity>* frameTips = nullptr;
    const bool* abortAll = nullptr;           // while set the blink does nothing
    bool TestActive = false;
    int CurrentTest = 0;

    std::array<QGroupBox*, kServiceFrameCount> Frame6{};
    std::array<ClickLabel*, kServiceCount> SupLabel1{};
    std::array<QCheckBox*, kServiceCount> boxes{};   // Check1(0..4), Check2(0..10), Check3(0..23)
    std::array<ClickLabel*, kServiceCount> cells{};  // Bearer, TeleText, SupText1
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    std::array<QLabel*, 4> numb{};  // 2 received digits, 3 received sub-address
    // Index 0 disables, 1 enables: bearer, tele, supplementary, all.
    std::array<std::array<QPushButton*, 2>, 4> enableButtons{};
    QGroupBox* NumberInformation = nullptr;
    QLabel* B1_Number = nullptr;
    QLabel* B2_Number = nullptr;
    QLabel* News_Number = nullptr;
    QTimer Timer1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    QGroupBox* BuildFrame(int frame, int first, int count);
    void SetGroup(int group, bool ticked);
    void ShowCell(int k);
    void BlinkTick();

    report::ServicesPage& model_;
    const RunControl& run_;
    bool showing_ = false;
    QSettings* settings_ = nullptr;  // the user's settings
    FrameHelp frameHelp_{this};
};

}  // namespace lintor
