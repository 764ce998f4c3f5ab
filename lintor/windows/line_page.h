#pragma once
// Page 1, the line test page: the customer's numbers with their history,
// the connection point and termination, the network and call results, and
// the wiring pictures with their close-ups. The page shows its model and
// forwards events; its rules live in line_page_rules.h.
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <array>
#include <functional>

#include "lintor/runs/number_history.h"
#include "lintor/session/reference_tables.h"
#include "lintor/pages/line_page_rules.h"
#include "lintor/pages/report_model.h"

namespace lintor {

class ClickLabel;

inline constexpr int kPictureCount = 4;  // Picture3: 0 S bus, 1 U interface, 2 and 3 their close-ups
inline constexpr int kCloseUpLines = 8;  // Label10: 0-3 on Picture3(2), 4-7 on Picture3(3)
inline constexpr int kBlinkMs = 250;
inline constexpr int kDeleteNumbersCommand = 1;

struct LinePageContext {
    report::LinePage& model;
    NumberHistory& history;
    bool& uInterface;
    const std::array<std::string, kFrameTipCapacity>& frameTips;
    QString imagesDir;  // the program folder's Images
    QString hwType;     // Software/HWtype
};

class FormStartUp : public QWidget {
    Q_OBJECT
public:
    FormStartUp(LinePageContext context, QWidget* parent = nullptr);
    ~FormStartUp() override;

    // The entries take the newest history pair.
    void LoadNumbers();
    // Shows the model's numbers, options and cells.
    void ShowModel();
    // The line's layout as shown now, and showing another (review shows the
    // report's line, Resume the live one again).
    line_page::LineLayout CurrentLayout() const;
    void ShowLayout(const line_page::LineLayout& layout);
    // Enables or disables every input (a run, review).
    void SetInputsEnabled(bool enabled);
    void ShowConnectionPicture(const line_page::CloseUp& closeUp);
    void BackFromCloseUp(int index);
    // The wiring pictures and close-ups of a hardware generation ("1" or "2").
    void SetHardwareType(const QString& hwType);
    // The wiring tabs' pictures, which the first paint does not show: loaded
    // when the window asks (after the first paint) or a wiring tab is chosen.
    void LoadWiringPictures();
    bool WiringPicturesLoaded() const { return wiringLoaded_; }
    const QString& HardwareType() const { return c_.hwType; }
    void OpenHistory();

    // Hooks to the main window.
    std::function<void()> focusNextButton;
    std::function<void(line_page::Help)> openHelp;
    std::function<void()> protocolChanged;  // setserviceenables
    // The history's popup menu at a screen point: the chosen command, 0 for none.
    std::function<int(const QPoint& at)> historyMenu;
    std::function<void(const NumberHistory&)> storeHistory;
    // The line test run's blink state for Timer2.
    int CurrentTest = 0;
    bool TestActive = false;
    // Ends the blink of the running call's row label: Timer2 stops, the row is black.
    void EndCallBlink();
    // The banner's large caption in white, where its blink starts.
    void BannerWhite();
    bool* abortAll = nullptr;

    QTabWidget* SSTab1 = nullptr;
    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QGroupBox* Frame4 = nullptr;
    QWidget* Frame3 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label5 = nullptr;
    QLineEdit* B1_Number_Entry = nullptr;
    QLineEdit* B2_Number_Entry = nullptr;
    QPushButton* prevnum = nullptr;
    QPushButton* Copy = nullptr;
    QWidget* Picture1 = nullptr;
    std::array<QRadioButton*, report::kConnectionPointCount> Option1{};
    std::array<QCheckBox*, report::kTerminationCount> Check1{};
    std::array<ClickLabel*, line_page::kRowCount> Labellintor{};
    std::array<ClickLabel*, line_page::kCellB2B1 + 1> Lintorresult{};
    std::array<ClickLabel*, kPictureCount> Picture3{};
    std::array<QPushButton*, 2> Command3{};
    std::array<QLabel*, kCloseUpLines> Label10{};
    QTableWidget* vbalGrid2 = nullptr;  // the history popup, built when first opened
    QTimer Timer1, Timer2;
    int SelectedHistoryRow = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A new tab of SSTab1, to be filled in place.
    QWidget* AddEmptyTab(const char* caption);
    void BuildConnectionTab(QWidget* tab);
    void BuildWiringTab(QWidget* tab, int picture);
    void BuildHistoryGrid();
    void OnEntryEdited(QLineEdit* entry, std::string& field);
    void OnOption(int n);
    void OnCheck(int i);
    void ShowCell(int cell);
    void CellMouseMove(int cell);
    void CellClick(int cell);
    void FrameMouse(int frame, QGroupBox* box, const QPoint& at, bool click);
    void HistoryMouseUp(Qt::MouseButton button, const QPoint& at);
    void FillHistoryGrid();
    void LoadPicture(int index, const QString& file);
    void Timer1Tick();
    void Timer2Tick();

    LinePageContext c_;
    bool checkGuard_ = false;
    bool label2White_ = true;
    bool wiringLoaded_ = false;
    std::string lastProtocol_;
};

// A picture of the program folder's Images: the drawing of the same name
// (".svg") when there is one, else the file itself; null when neither loads.
QPixmap LoadPictureFile(const QString& path);

// A label that reports clicks and mouse moves.
class ClickLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
signals:
    void clicked();
    void moved(const QPoint& at);

protected:
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
};

}  // namespace lintor
