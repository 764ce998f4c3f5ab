#pragma once
// One Lintor per user: the first program holds an flock on a lock file in
// the user's runtime folder for as long as it runs; a second one finds the
// lock taken and ends before it touches any file or setting. The kernel
// drops the lock when the holder ends, however it ends.
//
// A second start (a second click on the desktop entry) is not silent: it
// asks the running program, through a local socket beside the lock file,
// to bring its window to the front. When no answer comes (a program still
// starting, or an earlier version) it shows "Lintor is already running".
#include <QLocalServer>
#include <QObject>
#include <filesystem>
#include <functional>
#include <optional>

#include "platform/unique_fd.h"

namespace lintor {

inline constexpr const char* kInstanceLockName = "Lintor.lock";
inline constexpr const char* kInstanceSocketName = "Lintor.socket";
inline constexpr const char* kAlreadyRunningText = "Lintor is already running";
inline constexpr int kExitAlreadyRunning = 2;
// How long a second start waits for the running program's answer: the
// running program answers from its event loop, which a modal box keeps
// turning too.
inline constexpr int kShowAnswerTimeoutMs = 2000;

class SingleInstance {
public:
    // Takes the lock in `folder` (created when missing).
    explicit SingleInstance(const std::filesystem::path& folder);
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False only when another program holds the lock. A folder or file that
    // cannot be made leaves the rule unenforced rather than stopping the start.
    bool First() const { return first_; }

private:
    platform::UniqueFd fd_;
    bool first_ = true;
};

// The lock's folder: the program's runtime folder, else its state folder
// (a session without XDG_RUNTIME_DIR); nothing when neither is known.
std::optional<std::filesystem::path> InstanceLockFolder();

// The running program's side: listens in `folder` (the lock's, which only
// the lock's holder may use) and calls `show` for each second start.
class ShowOnSecondStart : public QObject {
public:
    ShowOnSecondStart(const std::filesystem::path& folder, std::function<void()> show, QObject* parent = nullptr);
    bool Listening() const { return server_.isListening(); }

private:
    void Answer();
    QLocalServer server_;
    std::function<void()> show_;
};

// Brings `window` to the front, or the modal window above it when one is open.
void BringToFront(QWidget* window);

// A second start's side: asks the program that holds the lock in `folder`
// to show itself; true when it answered that it did.
bool AskRunningToShow(const std::filesystem::path& folder, int timeoutMs = kShowAnswerTimeoutMs);

// What a second start does: the running program shows itself (said on
// stderr), or "Lintor is already running" is shown. Writes nothing; the
// program's exit status.
int SecondStart(const std::filesystem::path& folder);

}  // namespace lintor
