#pragma once
// The hardware selection: which generation of Lintor is connected. The
// dialog has no cancel; it closes when a generation's library pair is in
// the program folder and the choice is stored. A pair that cannot be used
// or copied is said so, nothing is stored, and the dialog stays for another
// choice.
#include <QDialog>
#include <QString>
#include <functional>

class QLabel;
class QPushButton;

namespace lintor {

class ClickLabel;

inline constexpr const char* kHardwareSelectionCaption = "Lintor Hardware Selection";
inline constexpr const char* kHardwareSelectionPrompt =
    "Click on the Lintor version that you are using to set up configuration files";
inline constexpr const char* kHwTypeKey = "Software/HWtype";
inline constexpr const char* kOldPicture = "Images/old.jpg";
inline constexpr const char* kNewPicture = "Images/new.jpg";
inline constexpr const char* kPairNotCopiedTitle = "Hardware Selection";

class FrmHWselect : public QDialog {
    Q_OBJECT
public:
    FrmHWselect(const QString& programDir, QWidget* owner = nullptr);

    // Installs the generation's pair, stores it and closes; stays on failure.
    void Select(int generation);

    QLabel* Label1 = nullptr;
    QPushButton* version1 = nullptr;
    QPushButton* Version2 = nullptr;
    ClickLabel* Image1 = nullptr;
    ClickLabel* Image2 = nullptr;
    // The program that tries a pair before it is copied (pair-check beside
    // this program).
    QString pairChecker;
    // Shows the chosen generation's pictures on the line test page.
    std::function<void(const QString& hwType)> showPictures;

protected:
    void reject() override {}  // no cancel: Escape does nothing
    void closeEvent(QCloseEvent* event) override;

private:
    QString programDir_;
    bool chosen_ = false;
};

// Shows the dialog modally over the main window.
void frmHWselect(QWidget* owner, const QString& programDir);

}  // namespace lintor
