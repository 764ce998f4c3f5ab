// The line test page's wiring pictures and their close-ups.
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "lintor/windows/help_cursor.h"
#include "common/picture_file.h"
#include "lintor/windows/line_page.h"

namespace lintor {

using namespace line_page;

namespace {
// Fills the two wiring tabs and swaps their pictures for close-ups. Picture3 pairs each tab's
// wiring picture, 0 or 1, with a close-up two places on, 2 or 3. A click on a hot area picks a
// close-up for the current hardware type, and ShowConnectionPicture puts it on both tabs at once,
// while BackFromCloseUp restores one tab per call. The wiring pictures load once for a hardware
// type, with wiringLoaded_ as the guard.
QString Q(const std::string& s) { return QString::fromStdString(s); }
}  // namespace

QPixmap LoadPictureFile(const QString& path) {
    // Our pictures are drawings: "x.jpg" is drawn from "x.svg" beside it.
    const QFileInfo named(path);
    // completeBaseName drops only the last suffix, so "a.b.jpg" looks for "a.b.svg".
    const QString drawn = named.dir().filePath(named.completeBaseName() + ".svg");
    const QByteArray drawingFile = ReadPictureFile(drawn);
    if (drawingFile.isEmpty()) return LoadPicture(path);
    QSvgRenderer drawing(drawingFile);
    if (!drawing.isValid()) return LoadPicture(path);
    QPixmap picture(drawing.defaultSize());
    // A new pixmap holds undefined pixels, which would show wherever the drawing paints nothing.
    picture.fill(Qt::white);
    QPainter painter(&picture);
    drawing.render(&painter);
    return picture;
}

void FormStartUp::BuildWiringTab(QWidget* tab, int picture) {
    auto* column = new QVBoxLayout(tab);
    const int closeUp = picture + 2;
    for (int index : {picture, closeUp}) {
        Picture3[index] = new ClickLabel(tab);
        Picture3[index]->setObjectName(QString("Picture3_%1").arg(index));
        Picture3[index]->setMinimumSize(400, 300);
        Picture3[index]->setAlignment(Qt::AlignCenter);
        column->addWidget(Picture3[index], 1);
    }
    connect(Picture3[closeUp], &ClickLabel::clicked, this, [this, picture] { BackFromCloseUp(picture); });
    for (int line = 0; line < kCloseUpLines / 2; ++line) {
        const int index = picture * kCloseUpLines / 2 + line;
        auto* label = new ClickLabel(tab);
        label->setObjectName(QString("Label10_%1").arg(index));
        Label10[index] = label;
        column->addWidget(label);
        // ShowConnectionPicture changes both tabs, so a click on a line takes both back; a click
        // on the close-up itself takes back only its own tab.
        connect(label, &ClickLabel::clicked, this, [this] {
            BackFromCloseUp(0);
            BackFromCloseUp(1);
        });
    }
    // The hot areas of the wiring picture.
    auto* hot = new QHBoxLayout;
    struct Hot {
        const char* name;
        const char* caption;
        PictureLabel label;
    };
    for (const Hot& h : {Hot{"Label21", "Lintor", PictureLabel::Tester},
                         Hot{"Label22", "Laptop PC Connection", PictureLabel::Laptop},
                         Hot{"Label1", "Lintor to PC Lead", PictureLabel::PcLead},
                         Hot{picture == 0 ? "Label4" : "Label11",
                             picture == 0 ? "S/T Interface Lead" : "U Interface Lead Connect to 2B1Q lines.",
                             picture == 0 ? PictureLabel::SLead : PictureLabel::ULead},
                         Hot{"Label3", "Mains Adapter", PictureLabel::Mains}}) {
        auto* label = new ClickLabel(h.caption, tab);
        label->setObjectName(QString("%1_%2").arg(h.name).arg(picture));
        label->setToolTip("Click to See");
        label->setCursor(HelpCursor());
        hot->addWidget(label);
        // The label is copied because h ends with the loop; hwType is read at the click, so a
        // later SetHardwareType counts.
        connect(label, &ClickLabel::clicked, this, [this, l = h.label] {
            ShowConnectionPicture(CloseUpFor(l, c_.hwType.toStdString()));
        });
    }
    column->addLayout(hot);
    Command3[picture] = new QPushButton("Back", tab);
    Command3[picture]->setObjectName(QString("Command3_%1").arg(picture));
    Command3[picture]->hide();
    column->addWidget(Command3[picture]);
    connect(Command3[picture], &QPushButton::clicked, this, [this, picture] { BackFromCloseUp(picture); });
}

void FormStartUp::LoadPicture(int index, const QString& file) {
    // A missing or unreadable picture leaves its box empty.
    Picture3[index]->setPixmap(LoadPictureFile(c_.imagesDir + "/" + file));
}

void FormStartUp::SetHardwareType(const QString& hwType) {
    c_.hwType = hwType;
    // Without this reset LoadWiringPictures would return at once and keep the old generation's
    // pictures.
    wiringLoaded_ = false;
    LoadWiringPictures();
}

void FormStartUp::LoadWiringPictures() {
    if (wiringLoaded_) return;
    // Set before loading and kept even when a file is missing, so a failed load is not tried again
    // until SetHardwareType clears it.
    wiringLoaded_ = true;
    const auto wiring = WiringPictures(c_.hwType.toStdString());
    LoadPicture(0, Q(wiring[0]));
    LoadPicture(1, Q(wiring[1]));
}

void FormStartUp::ShowConnectionPicture(const CloseUp& closeUp) {
    Picture3[0]->hide();
    Picture3[1]->hide();
    for (int index : {2, 3}) {
        Picture3[index]->show();
        LoadPicture(index, Q(closeUp.file));
    }
    for (int half : {0, 1}) {
        Label10[half * 4]->setText(Q(closeUp.firstLine));
        for (int line = 1; line < 4; ++line) Label10[half * 4 + line]->clear();
    }
    // Runs pending events, other slots among them, before the Back buttons are shown.
    QCoreApplication::processEvents();
    for (QPushButton* back : Command3) {
        back->show();
        back->setFocus();
    }
}

void FormStartUp::BackFromCloseUp(int index) {
    // Picture3 has four entries, so an index of 2 would reach Picture3[4], past its end.
    if (index != 0 && index != 1) return;
    Picture3[index]->show();
    Picture3[index + 2]->hide();
    Command3[index]->hide();
    QCoreApplication::processEvents();
}

}  // namespace lintor
