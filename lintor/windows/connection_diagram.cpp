/*
 * Paints an SVG drawing scaled into the widget and keeps child widgets centred on points of it.
 * DrawingRect gives the place for both painting and laying out, so the children stay on their
 * points after a resize.
 */
#include "lintor/windows/connection_diagram.h"

#include <QPainter>

#include "common/bgr_color.h"
#include "common/colours.h"
#include "common/picture_file.h"

namespace lintor {

ConnectionDiagram::ConnectionDiagram(const QString& file, QWidget* parent) : QWidget(parent) {
    if (const QByteArray drawing = ReadPictureFile(file); !drawing.isEmpty()) renderer_.load(drawing);
    renderer_.setAspectRatioMode(Qt::KeepAspectRatio);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, BgrColor(kColourWhite));
    setPalette(palette);
}

void ConnectionDiagram::Place(QWidget* child, QPointF at) {
    // Only the pointer is kept, so a placed child must live as long as the diagram can still be
    // resized.
    placed_.emplace_back(child, at);
    LayChild(child, at);
}

QSize ConnectionDiagram::sizeHint() const { return Loaded() ? renderer_.defaultSize() : QWidget::sizeHint(); }

// The drawing scaled to fit, its shape kept, centred.
QRectF ConnectionDiagram::DrawingRect() const {
    const QSizeF drawing = renderer_.viewBoxF().size();
    if (drawing.isEmpty()) return rect();
    // A 200 by 100 drawing in a 400 by 400 widget becomes 400 by 200, placed 100 down from the
    // top.
    const QSizeF shown = drawing.scaled(size(), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void ConnectionDiagram::LayChild(QWidget* child, QPointF at) {
    const QRectF drawn = DrawingRect();
    const QRectF box = renderer_.viewBoxF();
    if (box.isEmpty()) return;
    // Maps drawing units to widget pixels. In that example, with the view box starting at 0,0, the
    // point 50,50 lands at 100,200.
    const QPointF centre(drawn.left() + (at.x() - box.left()) * drawn.width() / box.width(),
                         drawn.top() + (at.y() - box.top()) * drawn.height() / box.height());
    const QSize size = child->sizeHint();
    child->setGeometry(
        QRect(QPoint(qRound(centre.x() - size.width() / 2.0), qRound(centre.y() - size.height() / 2.0)), size));
}

void ConnectionDiagram::LayChildren() {
    for (auto& [child, at] : placed_) LayChild(child, at);
}

void ConnectionDiagram::paintEvent(QPaintEvent*) {
    if (!Loaded()) return;
    QPainter painter(this);
    renderer_.render(&painter, DrawingRect());
}

void ConnectionDiagram::resizeEvent(QResizeEvent*) { LayChildren(); }

}  // namespace lintor
