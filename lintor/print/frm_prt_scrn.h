#pragma once
// The hidden helper form of printing: it captures a freshly shown page as a
// picture once the page has painted itself, and draws a line of text on
// the printer.
#include <QImage>
#include <QTimer>
#include <QWidget>

class QPainter;

namespace lintor {

// The page's paint wait before its capture.
inline constexpr int kPagePaintWaitMs = 500;

class FrmPrtScrn : public QWidget {
    Q_OBJECT
public:
    FrmPrtScrn();
    // Pumps events for the paint wait, then captures the page's client area.
    QImage FormPrint(QWidget* form);
    // Draws `text` with its top-left corner at (x, y).
    static void PrintText(QPainter& printer, int x, int y, const QString& text);

    QTimer Timer1;
    bool ready = false;
};

}  // namespace lintor
