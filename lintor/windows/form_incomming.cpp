/*
 * Builds a small fixed-size dialog for the details of one call and refills it on demand. The
 * constructor makes the labels once, each inside its own captioned frame, and keeps pointers to
 * them. Fill then replaces just the texts, so one object can serve call after call. Fill does not
 * show the window and OK merely hides it, so bringing it up again is left to the caller.
 */
#include "lintor/windows/form_incomming.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/bgr_color.h"
#include "common/button_caption.h"
#include "common/twips.h"

namespace lintor {

namespace {
constexpr int kWidthTwips = 8295;
constexpr int kHeightTwips = 4485;

// Returns the inner label, since its text is what changes later; the frame around it belongs to
// owner and needs no pointer kept.
QLabel* Framed(QWidget* owner, QGridLayout* grid, const char* frameCaption, const char* name, int row, int column,
               int columnSpan = 1) {
    auto* frame = new QGroupBox(frameCaption, owner);
    frame->setStyleSheet(QString("QGroupBox { background: %1; color: white; }")
                             .arg(BgrColor(kColourFrame).name()));
    auto* label = new QLabel(frame);
    label->setObjectName(name);
    label->setStyleSheet("color: white;");
    auto* layout = new QVBoxLayout(frame);
    layout->addWidget(label);
    grid->addWidget(frame, row, column, 1, columnSpan);
    return label;
}
}  // namespace

FormIncomming::FormIncomming(QWidget* owner) : QDialog(owner) {
    setObjectName("FormIncomming");
    setWindowTitle("Incomming Call");
    // CustomizeWindowHint drops the default title bar buttons, and just the title is asked for
    // again, so the bar carries no close button.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    setFixedSize(kWidthTwips / kTwipsPerPixel, kHeightTwips / kTwipsPerPixel);
    setModal(false);
    // The selector names the object, so it must match the object name set above; it also keeps
    // this background off the child widgets.
    setStyleSheet(QString("QDialog#FormIncomming { background: %1; }").arg(BgrColor(kColourForm).name()));
    auto* grid = new QGridLayout(this);
    datetime = Framed(this, grid, "Call Date and Time", "datetime", 0, 0);
    Bearer = Framed(this, grid, "Incomming Bearer", "Bearer", 0, 1);
    Channel = Framed(this, grid, "Incomming Channel", "Channel", 1, 0, 2);
    Calling = Framed(this, grid, "Calling Number", "Calling", 2, 0);
    CallingSub = Framed(this, grid, "Sub Address", "CallingSub", 2, 1);
    Called = Framed(this, grid, "Called Number", "Called", 3, 0);
    CalledSub = Framed(this, grid, "Sub Address", "CalledSub", 3, 1);
    command1 = new QPushButton(WithMnemonic("OK", QLatin1Char('O')), this);
    command1->setObjectName("command1");
    grid->addWidget(command1, 4, 0, 1, 2, Qt::AlignHCenter);
    // Hiding keeps the dialog and its labels alive for the next Fill.
    connect(command1, &QPushButton::clicked, this, &QWidget::hide);
}

// Overwrites the seven texts together, so an empty field blanks its label and nothing of the
// previous call stays.
void FormIncomming::Fill(const IncomingCall& call) {
    datetime->setText(QString::fromStdString(call.datetime));
    Bearer->setText(QString::fromStdString(call.Bearer));
    Channel->setText(QString::fromStdString(call.Channel));
    Calling->setText(QString::fromStdString(call.Calling));
    CallingSub->setText(QString::fromStdString(call.CallingSub));
    Called->setText(QString::fromStdString(call.Called));
    CalledSub->setText(QString::fromStdString(call.CalledSub));
}

}  // namespace lintor
