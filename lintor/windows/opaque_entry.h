#pragma once
// A text entry that paints its own rounded-off corners in the face it sits
// on, so that it is opaque: the cursor's blink, twice a second, then
// repaints the cursor's few pixels in the entry alone, not the page, the
// frames and the textured window behind it. Every entry on the pages is one.
#include <QLineEdit>
#include <cstdint>

namespace lintor {

class OpaqueEntry : public QLineEdit {
public:
    // `face` (&HBBGGRR) is the colour of what lies behind the entry.
    OpaqueEntry(std::uint32_t face, QWidget* parent);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    QColor face_;
};

}  // namespace lintor
