#pragma once
// Help on a frame's caption: while the mouse is on the caption strip (the
// top 166 twips of the frame) the frame's tip with " {Click for more
// Assistance}" and the help pointer show; lower down neither. A click while
// the help pointer shows opens the frame's help reference.
#include <QGroupBox>
#include <QObject>
#include <QString>
#include <functional>
#include <map>

namespace lintor {

class FrameHelp : public QObject {
public:
    using Tip = std::function<QString()>;  // asked at each move: the tips load after the pages
    explicit FrameHelp(QObject* parent = nullptr) : QObject(parent) {}
    void Watch(QGroupBox* frame, Tip tip, int reference);
    std::function<void(int reference)> open;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        Tip tip;
        int reference;
    };
    std::map<QObject*, Entry> frames_;
};

}  // namespace lintor
