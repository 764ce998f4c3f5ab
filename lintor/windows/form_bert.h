#pragma once
// The bit error page: the test's choices (time, channel, bearer, pattern,
// destination) and the seven G.821 results of the last test. It shows the
// page model and keeps the choices in the user's settings; the bit error
// run reads them and fills the results. The start sets the model's choices
// (LoadBertPageSettings) before the page is built: building it changes
// nothing in the model.
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSettings>
#include <QSlider>
#include <QTimer>
#include <array>
#include <functional>

#include "lintor/runs/bert_run.h"
#include "lintor/windows/bert_page_settings.h"
#include "lintor/windows/line_page.h"
#include "lintor/windows/frame_help.h"
#include "lintor/runs/run_control.h"

namespace lintor {

inline constexpr int kUserTimePageStep = 10;
inline constexpr int kBertBlinkIntervalMs = 250;
inline constexpr int kG821HelpReferenceBase = 200;
inline constexpr int kBertFrameCount = 12;  // Frame9(0..11); 7 to 10 are not used

class FormBert : public QWidget {
    Q_OBJECT
public:
    FormBert(report::BertPage& model, const RunControl& run, QWidget* parent = nullptr);
    void ShowModel();
    // Rebuilds the destination list and stores the user number and pattern.
    void updatelist();

    std::function<void()> hideTestTitle;
    std::function<void(int n)> showCauseHelp;
    std::function<void(int reference)> showHelpRef;
    G821Looks looks;  // the cells' tags, from the last run
    bool TestActive = false;
    const std::array<std::string, kFrameTipCapacity>* frameTips = nullptr;
    const bool* abortAll = nullptr;  // while set the blink does nothing

    std::array<QComboBox*, report::kBertComboCount> BertCombo{};
    QSlider* VScroll1 = nullptr;
    QLabel* UserT = nullptr;
    QLineEdit* usrpattern = nullptr;
    QLineEdit* Text1 = nullptr;
    QListWidget* List1 = nullptr;
    QGroupBox* Loops = nullptr;
    std::array<QGroupBox*, kBertFrameCount> Frame9{};
    std::array<ClickLabel*, report::kG821Count> Label4{};
    std::array<ClickLabel*, report::kG821Count> G821Results{};
    std::string BertUserNumber;
    bool BertPageReady = false;
    QTimer Timer1;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Build();
    // The destination list as the model and the number history give it.
    void FillList();
    void ComboChosen(int i, int index);
    void SliderChanged(int value);
    void BlinkTick();
    void Store(const QString& key, const QVariant& value);

    report::BertPage& model_;
    const RunControl& run_;
    bool showing_ = false;
    QSettings* settings_ = nullptr;  // the user's settings
    FrameHelp frameHelp_{this};
};

}  // namespace lintor
