#pragma once
// The review dialog "Review Tests": the reports saved on disk and, while a
// handheld is connected, the tests stored in the handheld. It only shows
// and forwards: what a Load or Clear does is the caller's.
#include <QComboBox>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <array>
#include <functional>
#include <string>

#include "lintor/session/message_handler.h"

namespace lintor {

// Command2 indices.
inline constexpr int kLoadFileButton = 0;
inline constexpr int kCancelButton = 1;
inline constexpr int kLoadStoredButton = 2;
inline constexpr int kClearStoredButton = 3;
inline constexpr int kHandHeldButtonCount = 4;

// A handheld entry that holds a stored test reads "used" in any letter case.
bool HoldsStoredTest(const std::string& entry);

class FormHandHeldTests : public QDialog {
    Q_OBJECT
public:
    // `connected`: the handheld side is shown; without it the dialog is
    // narrowed to the disk side.
    FormHandHeldTests(QWidget* owner, const QString& resultsFolder, bool connected);

    // The folder whose reports File1 lists.
    void SetFolder(const QString& folder);
    QString Folder() const { return folder_; }
    // List1 from the last stored-test list of the handheld.
    void ShowStoredTests(const std::array<std::string, kStoredTestLineCount>& entries);
    // The selected entry of List1, "" when none.
    std::string SelectedEntry() const;

    std::function<void(const QString& path)> loadFile;
    std::function<void(const std::string& entry)> uploadEntry;
    std::function<void(const std::string& entry)> clearEntry;

    QGroupBox* Frame1 = nullptr;
    QGroupBox* Frame2 = nullptr;
    QComboBox* Drive1 = nullptr;
    QLabel* DirPath = nullptr;
    QListWidget* Dir1 = nullptr;
    QListWidget* File1 = nullptr;
    QListWidget* List1 = nullptr;
    std::array<QPushButton*, kHandHeldButtonCount> Command2{};

private:
    void Click(int index);
    void LoadSelectedFile();
    void LoadSelectedEntry();

    QString folder_;
};

}  // namespace lintor
