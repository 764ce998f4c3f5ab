#pragma once
// Help pages: a numbered reference is looked up in an index page of the
// program folder's "webpages" and the page it links to opens in the user's
// browser. Links that lead outside "webpages" are not followed.
#include <QString>
#include <QUrl>
#include <functional>

namespace lintor {

// The help references that the main window opens.
inline constexpr int kHelpMain = 999;

class HelpPages {
public:
    using Opener = std::function<bool(const QUrl&)>;
    using Failed = std::function<void(const QString& file)>;
    // `open` shows a URL; by default the desktop's browser, watched.
    // `failed` hears of a page that could not be shown, with its file: a
    // missing index, an opener that refused, a browser that did not start.
    explicit HelpPages(QString programDir, Opener open = {}, Failed failed = {});

    // Finds reference n in the index page and opens its page; false when
    // the index is missing, has no such row, or its link is not followed.
    bool FindHelpPage(int n, const QString& indexPath);
    bool ShowHelpRef(int n);
    bool ShowCauseHelp(int n);

private:
    QString programDir_;
    Opener open_;
    Failed failed_;
};

}  // namespace lintor
