#pragma once
// The bit error page: the test's choices (time, channel, bearer, pattern,
// destination) and the seven G.821 results of the last test. It shows the
// page model and keeps the choices in the user's settings; the bit error
// run reads them and fills the results.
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
#include "lintor/windows/form_start_up.h"
#include "lintor/windows/frame_help.h"
#include "lintor/runs/run_control.h"

namespace lintor {

inline constexpr int kUserPatternLength = 16;
inline constexpr int kUserTimeDefault = 30;
inline constexpr int kUserTimePageStep = 10;
inline constexpr int kBertBlinkIntervalMs = 250;
inline constexpr int kG821HelpReferenceBase = 200;
inline constexpr int kBertFrameCount = 12;  // Frame9(0..11); 7 to 10 are not used
inline constexpr const char* kDefaultUserPattern = "0000000100000000";
inline constexpr const char* kBertComboKey = "Bert combo ";
inline constexpr const char* kBertUserTimeKey = "Bert User Time Value";
inline constexpr const char* kBertUserPatternKey = "Bert User Pattern";

// "hh:mm" of a number of minutes.
std::string UserTimeText(int minutes);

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
    void ComboChosen(int i, int index);
    void SliderChanged(int value);
    std::string OtherChannelEntry() const;
    void BlinkTick();
    void Store(const QString& key, const QVariant& value);
    QVariant Stored(const QString& key, const QVariant& fallback) const;

    report::BertPage& model_;
    const RunControl& run_;
    bool showing_ = false;
    QSettings* settings_ = nullptr;  // the user's settings
    FrameHelp frameHelp_{this};
};

}  // namespace lintor
