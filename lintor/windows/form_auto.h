#pragma once
// The automatic test dialog: the list of stored test patterns, saving the
// pages' current choices as a new one, renaming and deleting patterns, and
// applying one to the pages, alone or followed by the automatic test.
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <array>
#include <functional>
#include <optional>

#include "lintor/runs/auto_patterns.h"
#include "lintor/runs/run_control.h"

class QMenu;

namespace lintor {

// Columns of vbalGrid1.
inline constexpr int kProtectColumn = 0;
inline constexpr int kTestNameColumn = 1;
inline constexpr int kDateTimeColumn = 2;
inline constexpr int kIdColumn = 3;
inline constexpr int kFileNameColumn = 4;
inline constexpr int kPatternColumnCount = 5;
// Icons of the Protect column.
inline constexpr int kProtectedIcon = 0;
inline constexpr int kEditableIcon = 1;
// Commands of the grid's popup menu (0: none chosen).
inline constexpr int kRenameCommand = 1;
inline constexpr int kDeleteCommand = 2;

inline constexpr const char* kWoidPrompt = "Enter WOID number";
inline constexpr const char* kWoidTitle = "Works Manager";

// What the dialog reaches of the main window.
struct AutoTestContext {
    std::string programDir;
    report::ReportPages* pages = nullptr;
    RunControl* run = nullptr;      // AutoTest and the "Test Title" frame
    QLabel* titleLabel = nullptr;   // Label1(0) in that frame
    std::function<void()> changed;  // the main window shows the new state
    // Runs the change of the pages' choices with the bit error page's
    // BertPageReady False, so that it keeps its destination number.
    std::function<void(const std::function<void()>& apply)> whileChoicesChange;
    // The WOID question; nullopt when cancelled. An input box by default.
    std::function<std::optional<QString>()> askWoid;
};

class FormAuto : public QDialog {
    Q_OBJECT
public:
    explicit FormAuto(AutoTestContext context, QWidget* owner = nullptr);

    // Opens the in-place editor on a cell (rows from 1), unless the row's
    // pattern has an ID.
    void BeginCellEdit(int row, int column);
    void ApplyTestPattern();
    // The popup menu over the grid; returns the chosen command. Replaceable
    // so that tests can choose.
    std::function<int(const QPoint& globalPos)> popupMenu;
    // The menu the default popupMenu shows.
    static QMenu* BuildPatternMenu(QWidget* parent);

    QPushButton* BtnEnh1 = nullptr;   // Exit Auto Test
    QPushButton* BtnEnh2 = nullptr;   // Apply Selected Test
    QPushButton* Command4 = nullptr;  // Save Current Settings
    QPushButton* command5 = nullptr;  // Run Full Auto Test
    QTableWidget* vbalGrid1 = nullptr;
    std::array<QIcon, 2> ilsIcons;
    QLineEdit* TxtEdit = nullptr;
    int SelectedPattern = 0;  // row used by Apply and Run, from 1; 0 with an empty list

    // The patterns as the grid lists them.
    std::vector<patterns::PatternEntry> Entries() const;

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Build();
    void Load();
    void AddRow(const patterns::PatternEntry& entry);
    void SaveCurrentSettings();
    void ApplySelected(bool run);
    void GridRightButtonUp(const QPoint& globalPos);
    void EndCellEdit();
    void ShowTitleFrame(bool visible);
    void UpdateButtons();
    QString Cell(int row, int column) const;
    QString PatternPath(const std::string& fileName) const;

    AutoTestContext context_;
    bool indexReplaceable_ = true;
    bool indexExisted_ = false;
    bool closedByButton_ = false;
};

}  // namespace lintor
