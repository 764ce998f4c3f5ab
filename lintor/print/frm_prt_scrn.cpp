/*
 * Waits by running the event loop until the single-shot Timer1 sets `ready`, then grabs the widget
 * as an image. Text is drawn in a rectangle measured with the painter's own font.
 */
#include "lintor/print/frm_prt_scrn.h"

#include <QCoreApplication>
#include <QPainter>

#include "common/gui_time.h"

namespace lintor {

FrmPrtScrn::FrmPrtScrn() {
    setWindowTitle("Form1");
    Timer1.setSingleShot(true);
    connect(&Timer1, &QTimer::timeout, this, [this] { ready = true; });
}

QImage FrmPrtScrn::FormPrint(QWidget* form) {
    // A flag left true by an earlier call would skip the wait.
    ready = false;
    Timer1.start(GuiTime::Ms(kPagePaintWaitMs));
    while (!ready) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return form->grab().toImage();
}

void FrmPrtScrn::PrintText(QPainter& printer, int x, int y, const QString& text) {
    const QRect line(x, y, printer.fontMetrics().horizontalAdvance(text) + 1, printer.fontMetrics().height());
    printer.drawText(line, Qt::AlignLeft | Qt::AlignTop, text);
}

}  // namespace lintor
