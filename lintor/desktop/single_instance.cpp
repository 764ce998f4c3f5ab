/*
 * Decides by a file lock which program is the first, and lets a later one ask the first to show
 * its window. SingleInstance must have taken the lock before ShowOnSecondStart is made, because
 * the latter removes whatever socket it finds in the folder. A second start goes through
 * SecondStart, which sends one line over that socket with AskRunningToShow and falls back to a
 * message box when the expected answer does not come.
 */
#include "lintor/desktop/single_instance.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <QApplication>
#include <QLocalSocket>
#include <QWidget>
#include <cstdio>

#include "common/frmmsgbox.h"
#include "platform/user_folders.h"

namespace lintor {

namespace {
constexpr const char* kProgramTitle = "Lintor";
// The one request and its answer, each a line.
constexpr char kShowRequest[] = "show\n";
constexpr char kShownAnswer[] = "shown\n";
constexpr qint64 kLongestLine = 64;

QString SocketPath(const std::filesystem::path& folder) {
    return QString::fromStdString((folder / kInstanceSocketName).string());
}
}  // namespace

SingleInstance::SingleInstance(const std::filesystem::path& folder) {
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    // The lock belongs to the open file, which a child process would share; O_CLOEXEC keeps a
    // program started from here from holding the lock after this one ends.
    fd_.Reset(::open((folder / kInstanceLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
    if (!fd_.IsOpen()) return;
    int rc;
    do {
        rc = ::flock(fd_.Get(), LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    // Only this error says that another holder exists; after any other failure first_ stays true
    // and the start goes on.
    if (rc != 0 && errno == EWOULDBLOCK) first_ = false;
}

std::optional<std::filesystem::path> InstanceLockFolder() {
    if (auto runtime = platform::ProgramFolder(platform::UserFolder::Runtime)) return runtime;
    return platform::ProgramFolder(platform::UserFolder::State);
}

ShowOnSecondStart::ShowOnSecondStart(const std::filesystem::path& folder, std::function<void()> show,
                                     QObject* parent)
    : QObject(parent), show_(std::move(show)) {
    // A socket left by a program that ended without removing it: the lock
    // says that program is gone.
    QLocalServer::removeServer(SocketPath(folder));
    // The access option takes effect when the socket is made, so it has to be set before listen.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&server_, &QLocalServer::newConnection, this, &ShowOnSecondStart::Answer);
    server_.listen(SocketPath(folder));
}

void ShowOnSecondStart::Answer() {
    // Several callers may be waiting by the time the signal is handled, so the queue is emptied
    // each time.
    while (QLocalSocket* caller = server_.nextPendingConnection()) {
        connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
        connect(caller, &QLocalSocket::readyRead, this, [this, caller] {
            // The request may arrive in pieces: a part of a line waits for the next readyRead,
            // unless more than 64 bytes have come without a line end.
            if (!caller->canReadLine()) {
                if (caller->bytesAvailable() > kLongestLine) caller->abort();
                return;
            }
            if (caller->readLine(kLongestLine) != kShowRequest) {
                caller->abort();
                return;
            }
            // The window is shown before the answer is written, so a caller that reads "shown"
            // knows that the call has been made.
            if (show_) show_();
            caller->write(kShownAnswer);
            caller->flush();
            caller->disconnectFromServer();
        });
    }
}

void BringToFront(QWidget* window) {
    if (window == nullptr) return;
    if (window->isMinimized()) window->showNormal();
    window->raise();
    window->activateWindow();
    // A question open over the window is what the user must answer first.
    if (QWidget* modal = QApplication::activeModalWidget(); modal != nullptr && modal != window) {
        modal->raise();
        modal->activateWindow();
    }
}

bool AskRunningToShow(const std::filesystem::path& folder, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(SocketPath(folder));
    // These waits block without an event loop, and each one has the full timeoutMs to itself.
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kShowRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs)) return false;
    }
    return socket.readLine(kLongestLine) == kShownAnswer;
}

int SecondStart(const std::filesystem::path& folder) {
    if (AskRunningToShow(folder)) {
        std::fprintf(stderr, "Lintor: %s; its window is brought to the front\n", kAlreadyRunningText);
    } else {
        ShowMessage(kAlreadyRunningText, kButtonSetOk, kProgramTitle);
    }
    return kExitAlreadyRunning;
}

}  // namespace lintor
