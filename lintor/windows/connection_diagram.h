#pragma once
// The connection diagram of the line test page: our drawing of the line
// (the U interface, the NT, the S bus in three stretches) with the
// connection-point options and termination boxes laid on it where the
// drawing puts them. A missing drawing leaves a white face.
#include <QSvgRenderer>
#include <QWidget>
#include <utility>
#include <vector>

namespace lintor {

inline constexpr const char* kConnectionDiagramFile = "connection_points.svg";

class ConnectionDiagram : public QWidget {
public:
    ConnectionDiagram(const QString& file, QWidget* parent = nullptr);
    // Keeps `child` centred on a point of the drawing, in the drawing's units.
    void Place(QWidget* child, QPointF at);
    bool Loaded() const { return renderer_.isValid(); }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QRectF DrawingRect() const;
    void LayChild(QWidget* child, QPointF at);
    void LayChildren();

    QSvgRenderer renderer_;
    std::vector<std::pair<QWidget*, QPointF>> placed_;
};

}  // namespace lintor
