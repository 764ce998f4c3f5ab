/*
 * Shows which defaults file is in use and the port it names, and writes the port the user picks
 * into that file. Load has to run first, since it sets the path that WritePort reads and replaces.
 * RefreshComList offers the ports that open, Command1_Click turns the chosen entry back into a
 * number, and WritePort passes it to RewritePortLines and the resulting bytes to ReplaceFile. "Set
 * Port" closes the window whether or not the write succeeded.
 */
#include "tools/portsetup/lintor_port_setup.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <cstdio>

#include "common/text_input.h"
#include "platform/port_map.h"
#include "platform/replace_file.h"
#include "platform/serial_port.h"
#include "tools/portsetup/caption_fit.h"
#include "tools/portsetup/no_port_hint.h"
#include "tools/portsetup/port_lines.h"

namespace portsetup {

namespace {
constexpr char kSelectionTitle[] = "Lintor Com selection";
constexpr char kPathTitle[] = "Path not found!";
constexpr char kNoPortSelected[] = "No com port selected!";
constexpr char kPortChanged[] = "Active Com Port for Lintor Changed";
constexpr char kMoveExe[] = "Move exe file to Lintor directory and run again.";
constexpr char kPortNotChanged[] = "Active Com Port for Lintor not changed: ";
constexpr char kNoPortLine[] = "the file has no line beginning with \"com\".";
constexpr char kTooManyLines[] = "the file has more than 19 lines; it is left as it is.";

QString FromPath(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}
}  // namespace

// Tries the port by really opening it, so the answer holds only for this moment: another program
// can take the port before it is used.
bool ComPortAvailable(int n) {
    platform::SerialPort port;
    return port.Open(platform::ComPortPath(n)) == 0;
}

// The controls and the layout get this window as parent, so Qt deletes them with it and the raw
// pointers need no cleanup.
Lintor_port_setup::Lintor_port_setup(std::filesystem::path programFolder, QWidget* parent)
    : QWidget(parent), programFolder_(std::move(programFolder)) {
    setObjectName("Lintor_port_setup");
    setWindowTitle("Lintor Com Port Setup");
    Label3 = new QLabel("Path of Default.Dat file", this);
    Text1 = new QLineEdit(this);
    Label2 = new QLabel("Current Lintor Com Port in dat file.", this);
    Text2 = new QLineEdit(this);
    Label1 = new QLabel("Select Com Port", this);
    Combo2 = new QComboBox(this);
    NoPortNote = new QLabel(this);
    NoPortNote->setTextInteractionFlags(Qt::TextSelectableByMouse);  // the commands can be copied
    NoPortNote->hide();
    Command1 = new QPushButton("Set Port", this);
    Command2 = new QPushButton("Refresh Com List", this);
    Text1->setEnabled(false);
    Text2->setEnabled(false);
    Text1->setMinimumWidth(360);
    auto* layout = new QGridLayout(this);
    layout->addWidget(Label3, 0, 0, 1, 2);
    layout->addWidget(Text1, 1, 0, 1, 2);
    layout->addWidget(Label2, 2, 0, 1, 2);
    layout->addWidget(Text2, 3, 0, 1, 2);
    layout->addWidget(Label1, 4, 0, 1, 2);
    layout->addWidget(Combo2, 5, 0, 1, 2);
    // Shares the cell of Combo2, so RefreshComList has to keep one of the two hidden or they would
    // overlap.
    layout->addWidget(NoPortNote, 5, 0, 1, 2);
    layout->addWidget(Command1, 6, 0);
    layout->addWidget(Command2, 6, 1);
    connect(Command1, &QPushButton::clicked, this, &Lintor_port_setup::Command1_Click);
    connect(Command2, &QPushButton::clicked, this, &Lintor_port_setup::Command2_Click);
}

bool Lintor_port_setup::Load() {
    const auto location = FindDefaultsFile(programFolder_);
    defaultsFile_ = location ? location->file : programFolder_ / kDatFolderName / kDefaultsFileName;
    Text1->setText(FromPath(defaultsFile_));
    if (!location) {
        ShowMessageBox(this, QMessageBox::Warning, kPathTitle, kMoveExe);
        return false;
    }
    std::string why;
    // FindDefaultsFile also returns a location when the folder holds no such file, so a missing
    // file fails here, with a line on stderr and no message box.
    const auto bytes = lintor::ReadFileBytes(defaultsFile_.string(), &why);
    if (!bytes) {
        std::fprintf(stderr, "portsetup: %s\n", lintor::CannotReadText(defaultsFile_.string(), why).c_str());
        return false;
    }
    Text2->setText(QString::fromStdString(ShownPortLine(*bytes)));
    RefreshComList();
    return true;
}

void Lintor_port_setup::RefreshComList() {
    Combo2->clear();
    for (int n = kFirstComPort; n <= kLastComPort; ++n) {
        // The entry is the bare number, 3 for COM3, because Command1_Click reads it back with
        // toInt.
        if (ComPortAvailable(n)) Combo2->addItem(QString::number(n));
    }
    const bool none = Combo2->count() == 0;
    if (none) {
        const std::filesystem::path folder = platform::PortMapFolder();
        // The error code keeps is_directory from throwing; a folder that cannot be examined counts
        // as missing.
        std::error_code ignored;
        NoPortNote->setText(
            QString::fromStdString(NoPortHint(folder, std::filesystem::is_directory(folder, ignored))));
    }
    Combo2->setVisible(!none);
    NoPortNote->setVisible(none);
    Command1->setEnabled(!none);
}

void Lintor_port_setup::ShowList() {
    // Qt opens no popup for an empty list, so callers need not check whether a port was found.
    Combo2->showPopup();
    QApplication::restoreOverrideCursor();
}

bool Lintor_port_setup::event(QEvent* event) {
    // The list drops down when the window first comes up, so the user picks at once.
    if (event->type() == QEvent::WindowActivate && !activatedOnce_) {
        // Set before the popup opens, so an activation that arrives meanwhile cannot open it a
        // second time.
        activatedOnce_ = true;
        ShowList();
    }
    return QWidget::event(event);
}

void Lintor_port_setup::Command2_Click() {
    RefreshComList();
    ShowList();
}

// Reads the file again instead of using the bytes Load saw, so changes made to it in the meantime
// are kept. Every path sets the message, and true is returned only after the file has been
// replaced.
bool Lintor_port_setup::WritePort(int port, QString* message) {
    std::string why;
    const auto bytes = lintor::ReadFileBytes(defaultsFile_.string(), &why);
    if (!bytes) {
        *message = kPortNotChanged + QString::fromStdString(lintor::CannotReadText(defaultsFile_.string(), why));
        return false;
    }
    const Rewrite rewrite = RewritePortLines(*bytes, port);
    // For the three refusals rewrite.bytes is empty, so each has to return before ReplaceFile,
    // which would otherwise be handed an empty file.
    if (rewrite.outcome == RewriteOutcome::NoPortLine) {
        *message = QString(kPortNotChanged) + kNoPortLine;
        return false;
    }
    if (rewrite.outcome == RewriteOutcome::TooManyLines) {
        *message = QString(kPortNotChanged) + kTooManyLines;
        return false;
    }
    if (rewrite.outcome == RewriteOutcome::Damaged) {
        *message = kPortNotChanged + QString::fromStdString(defaultsFile_.string() + ": " + rewrite.damage) + ".";
        return false;
    }
    // Written whole under a new name and renamed: a failed write leaves the
    // defaults of Lintor and the Firmware program as they were.
    if (const auto error = platform::ReplaceFile(defaultsFile_.string(), rewrite.bytes)) {
        *message = kPortNotChanged + QString::fromStdString(error.message()) + ".";
        return false;
    }
    *message = kPortChanged;
    return true;
}

void Lintor_port_setup::Command1_Click() {
    // The index is -1 when no entry is selected; without this test the empty text would convert to
    // port 0.
    if (Combo2->currentIndex() < 0) {
        ShowMessageBox(this, QMessageBox::Warning, kSelectionTitle, kNoPortSelected);
        close();
        return;
    }
    QString message;
    const bool written = WritePort(Combo2->currentText().toInt(), &message);
    ShowMessageBox(this, written ? QMessageBox::Information : QMessageBox::Warning, kSelectionTitle, message);
    close();
}

}  // namespace portsetup
