#pragma once
// How the file classes reach the user without blocking a protocol thread:
// message boxes and warning beeps go to a Notifier, which a program supplies.
// Until it does, the default writes the text to the device link's trace sink
// and returns at once.
#include <functional>
#include <string_view>

#include "devlink/devlink.h"

namespace devlink {

enum class BoxIcon { None, Warning };

class Notifier {
public:
    virtual ~Notifier() = default;
    // A box with an OK button; must return without waiting for the user.
    virtual void ShowMessage(std::string_view text, BoxIcon icon) = 0;
    // The warning (exclamation) sound; `why` says what raised it, for the trace.
    virtual void Beep(std::string_view why) = 0;
};

// Where trace texts go; set by the device link once its trace exists. An
// empty sink drops the texts. Safe to call from any thread.
using TraceSink = std::function<void(std::string_view text)>;
void SetTraceSink(TraceSink sink);
void Trace(std::string_view text);

// The notifier used by objects that were given none: it hands each notice to
// the program's notifier or callback, once set, else to the default, which
// traces the text. Safe to use from any thread.
Notifier& CurrentNotifier();

// Set the program's receiver of notices (nullptr restores the default). Either
// replaces the other. Safe from any thread while notices are being given: each
// returns once no call of the previous receiver is running, so that it may be
// destroyed then. A receiver must not set another from inside a notice.
void SetNotifier(Notifier* notifier);
void SetNoticeCallback(NoticeCallback callback, void* context);

}  // namespace devlink
