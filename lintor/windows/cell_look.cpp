/*
 * Gives result cells and captions their colours, text and glyphs. ShowGlyphCell picks the content
 * for a state and passes the colours to SetCellColours, which goes through SetRole; each step
 * first compares with what the label already shows, so repeating the same result causes no
 * needless change.
 */
#include "lintor/windows/cell_look.h"

#include <QPainter>
#include <QPixmap>

#include "common/bgr_color.h"

namespace lintor {

namespace {

// The time-out glyph, drawn once: the desktop's fonts seldom hold an hourglass.
const QPixmap& Hourglass() {
    // Built on the first call, when the application object that a QPixmap needs exists. Keeping
    // this one picture also keeps its cache key, which ShowGlyphCell compares.
    static const QPixmap picture = [] {
        constexpr int kWidth = 14, kHeight = 20;
        QPixmap drawn(kWidth, kHeight);
        drawn.fill(Qt::transparent);
        QPainter p(&drawn);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(Qt::black);
        p.drawPolygon(QPolygon({{1, 1}, {kWidth - 1, 1}, {kWidth / 2, kHeight / 2}}));
        p.drawPolygon(QPolygon({{kWidth / 2, kHeight / 2}, {kWidth - 1, kHeight - 1}, {1, kHeight - 1}}));
        return drawn;
    }();
    return picture;
}

bool SetRole(QPalette& palette, QPalette::ColorRole role, std::uint32_t bgr) {
    const QColor colour = BgrColor(bgr);
    // A colour that is merely inherited still gets set, even when equal; otherwise the label would
    // follow a later change of its parent's palette.
    if (palette.isBrushSet(QPalette::Active, role) && palette.color(role) == colour) return false;
    palette.setColor(role, colour);
    return true;
}

}  // namespace

void SetCellColours(QWidget* label, std::uint32_t face, std::uint32_t text) {
    QPalette palette = label->palette();
    const bool faceChanged = SetRole(palette, QPalette::Window, face);
    const bool textChanged = SetRole(palette, QPalette::WindowText, text);
    if (faceChanged || textChanged) label->setPalette(palette);
    label->setAutoFillBackground(true);
}

void SetTextColour(QWidget* label, std::uint32_t text) {
    QPalette palette = label->palette();
    if (SetRole(palette, QPalette::WindowText, text)) label->setPalette(palette);
}

void ShowGlyphCell(QLabel* cell, const report::ResultCell& result) {
    switch (result.state) {
        case report::CellState::Pass:
            if (cell->text() != kPassGlyph) cell->setText(kPassGlyph);
            SetCellColours(cell, kColourPassFace, kColourBlack);
            break;
        case report::CellState::Fail:
            if (cell->text() != kFailGlyph) cell->setText(kFailGlyph);
            SetCellColours(cell, kColourFailFace, kColourBlack);
            break;
        case report::CellState::TimedOut:
            // Pixmaps have no equality operator, so the cache keys tell whether the hourglass is
            // already shown. Setting a pixmap drops the label's text, and setting text drops the
            // pixmap.
            if (cell->pixmap().cacheKey() != Hourglass().cacheKey()) cell->setPixmap(Hourglass());
            SetCellColours(cell, kColourTimedOutFace, kColourBlack);
            break;
        case report::CellState::Empty:
            if (!cell->text().isEmpty() || !cell->pixmap().isNull()) cell->clear();
            SetCellColours(cell, kColourUntestedCell, kColourBlack);
            break;
    }
}

}  // namespace lintor
