#pragma once
// The window of portsetup: shows the COM ports that can be opened now and
// the port the defaults file names, and writes the chosen port into it.
// When no port can be opened it says so in place of the list, with how to
// map one, and "Set Port" waits until a refresh finds one.
// The defaults file is dat/Default.Dat below the current folder (the
// program folder when started as its README says).
#include <QWidget>
#include <filesystem>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace portsetup {

// The ports tried, COM1 to COM16.
inline constexpr int kFirstComPort = 1;
inline constexpr int kLastComPort = 16;

// COM<n> can be opened now: its device exists and no other program holds it.
bool ComPortAvailable(int n);

class Lintor_port_setup : public QWidget {
    Q_OBJECT
public:
    explicit Lintor_port_setup(std::filesystem::path programFolder, QWidget* parent = nullptr);

    // Reads the defaults file and lists the ports. False when the tool must
    // end (no dat folder: after its message; no readable file).
    bool Load();
    void RefreshComList();
    // "Set Port"; the tool ends afterwards.
    void Command1_Click();
    // "Refresh Com List".
    void Command2_Click();

    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Text1 = nullptr;
    QLineEdit* Text2 = nullptr;
    QComboBox* Combo2 = nullptr;
    QLabel* NoPortNote = nullptr;  // in place of Combo2 while it is empty
    QPushButton* Command1 = nullptr;
    QPushButton* Command2 = nullptr;

protected:
    bool event(QEvent* event) override;

private:
    void ShowList();
    // Writes the port into the file; the text of the message that reports it.
    bool WritePort(int port, QString* message);

    std::filesystem::path programFolder_;
    std::filesystem::path defaultsFile_;
    bool activatedOnce_ = false;
};

}  // namespace portsetup
