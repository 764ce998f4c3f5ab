/*
 * Adds the Alt mark to a caption or takes it out by working on the '&' characters of the text
 * alone.
 */
#include "common/button_caption.h"

#include <QAbstractButton>

namespace lintor {

namespace {
constexpr QChar kMark = QLatin1Char('&');
}  // namespace

QString WithMnemonic(const QString& caption, QChar letter) {
    const qsizetype at = caption.indexOf(letter);
    // A '&' is never marked, since a second one before it would read as the pair "&&".
    if (at < 0 || letter == kMark) return caption;
    return caption.left(at) + kMark + caption.mid(at);
}

QString WithoutMnemonic(const QString& text) {
    QString caption;
    caption.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool pair = text[i] == kMark && i + 1 < text.size() && text[i + 1] == kMark;
        // A lone '&' at the very end stays, as no letter follows it.
        if (text[i] == kMark && !pair && i + 1 < text.size()) continue;  // the mark goes
        caption += text[i];
        // Steps over the second '&' too, so it is not taken for a mark: "Save && E&xit" gives
        // "Save && Exit".
        if (pair) caption += text[++i];  // a '&' of the caption: "&&" stays
    }
    return caption;
}

QString CaptionOf(const QAbstractButton* button) { return button != nullptr ? WithoutMnemonic(button->text()) : QString(); }

}  // namespace lintor
