#pragma once
// Records the paint events of every widget of the application while it
// runs: how many each widget got and the region they covered, keyed by the
// widget's object name (its class name when it has none).
#include <QCoreApplication>
#include <QEvent>
#include <QMap>
#include <QObject>
#include <QPaintEvent>
#include <QRegion>
#include <QString>
#include <QStringList>

namespace lintor::testing {

class PaintRecorder : public QObject {
public:
    struct Painted {
        int count = 0;
        QRegion region;  // in the widget's own coordinates
    };

    ~PaintRecorder() override { Stop(); }
    void Start() { QCoreApplication::instance()->installEventFilter(this); }
    void Stop() { QCoreApplication::instance()->removeEventFilter(this); }

    const QMap<QString, Painted>& Widgets() const { return painted_; }
    // "name count (bounds)" for each widget, for messages.
    QString Summary() const {
        QStringList parts;
        for (auto it = painted_.begin(); it != painted_.end(); ++it) {
            const QRect bounds = it->region.boundingRect();
            parts << QString("%1 %2 (%3x%4 at %5,%6)")
                         .arg(it.key())
                         .arg(it->count)
                         .arg(bounds.width())
                         .arg(bounds.height())
                         .arg(bounds.x())
                         .arg(bounds.y());
        }
        return parts.join(", ");
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && watched->isWidgetType()) {
            Painted& p = painted_[watched->objectName().isEmpty() ? watched->metaObject()->className()
                                                                  : watched->objectName()];
            ++p.count;
            p.region += static_cast<QPaintEvent*>(event)->region();
        }
        return false;
    }

private:
    QMap<QString, Painted> painted_;
};

}  // namespace lintor::testing
