/*
 * Prints either pictures of three pages on one sheet or the report's text line by line, through
 * one QPainter on a target that is a real printer or a PDF file. The click handler asks for the
 * choice, opens the target, gathers the content and only then begins the painter, so a failed read
 * of the text starts no document. Begin and Finish bracket the drawing and share the PrintTarget,
 * which owns the printer and the unfinished PDF file. Failures end in a message, while success is
 * announced only for a PDF, whose path the user has to learn.
 */
#include "lintor/main/print_command.h"

#include <QPainter>
#include <QPointer>
#include <QPrinterInfo>
#include <vector>

#include "common/frmmsgbox.h"
#include "lintor/print/frm_prt_option.h"
#include "lintor/print/frm_prt_scrn.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/print/print_layout.h"
#include "lintor/print/print_pdf_file.h"
#include "lintor/print/print_text_lines.h"
#include "lintor/runs/run_control.h"
#include "platform/clock.h"

namespace lintor {

namespace {

constexpr const char* kPrintTitle = "Print";

// Fixed pitch, as the report's lines are: no ligatures, so a PDF's text
// reads back as the report's own.
QFont PrintFont() {
    QFont font("Monospace", kPrintPointSize);
    font.setStyleHint(QFont::TypeWriter);
    return font;
}

// Starts the document; false (with the user told) when the printer refuses.
bool Begin(QPainter& painter, PrintTarget& target, QWidget* owner) {
    // pdfError is tested first, so the printer is never opened on a file that could not be
    // created. The font is set after begin() because begin() resets the painter's settings.
    if (!target.pdfError && painter.begin(target.printer.get())) {
        painter.setFont(PrintFont());
        return true;
    }
    // The wording depends on target.pdf, not on pdfError, so a PDF that was started but could not
    // be painted also names the folder.
    const QString where = target.pdf ? "no PDF file could be made in the folder\r\n" + target.pdfFolder
                                     : "the printer " + target.printer->printerName() + " could not be opened.";
    ShowMessage("Nothing was printed: " + where, kButtonSetOk, kPrintTitle, owner);
    return false;
}

// Ends the document and says where a PDF went or that the print failed. A
// PDF gets its name only now, whole; a failed one is removed with the target.
void Finish(QPainter& painter, PrintTarget& target, QWidget* owner) {
    // The painter ends before the state is read and before SavePrint names the file, because the
    // closing part of a PDF is written only then.
    painter.end();
    const bool failed = target.printer->printerState() == QPrinter::Error;
    if (!target.pdf) {
        if (failed)
            ShowMessage("The print failed on " + target.printer->printerName() + ".", kButtonSetOk, kPrintTitle, owner);
        return;
    }
    // A failed print skips SavePrint and carries io_error instead, so both kinds of failure reach
    // the same message below.
    const print::SavedPrint saved =
        failed ? print::SavedPrint{{}, std::make_error_code(std::errc::io_error)}
               : print::SavePrint(*target.pdf, target.pdfFolder.toStdString(), platform::Clock::Default().LocalNow());
    if (saved.error)
        ShowMessage("Nothing was printed: the PDF file could not be saved in the folder\r\n" + target.pdfFolder +
                        "\r\n" + QString::fromStdString(saved.error.message()),
                    kButtonSetOk, kPrintTitle, owner);
    else
        ShowMessage("There is no printer: the print was saved as the PDF file\r\n" + QString::fromStdString(saved.path),
                    kButtonSetOk, kPrintTitle, owner);
}

print::Size SizeOf(const QImage& image) { return {image.width(), image.height()}; }

}  // namespace

QString PrintedAtText(const QDateTime& now, const QLocale& locale) {
    // The date goes through the locale, the time does not. The day is not padded but the time is:
    // 3 May 2024 at 07:04:09 gives "2024-May-3,07:04:09" in English.
    return "Live Test printed @ " + locale.toString(now.date(), "yyyy-MMMM-d") + "," + now.time().toString("HH:mm:ss");
}

QString ReviewFooterText(const std::string& reviewFile) {
    // Either kind of slash ends a folder: "/runs/a.LNT" and "runs\a.LNT" both give "a.LNT". A name
    // without a slash is used whole.
    const std::size_t slash = reviewFile.find_last_of("/\\");
    return "Filename : " + QString::fromStdString(slash == std::string::npos ? reviewFile : reviewFile.substr(slash + 1));
}

PrintTarget OpenPrinter(const QString& pdfFolder) {
    PrintTarget target;
    // One query of the print system: asking it is not free.
    const QPrinterInfo defaultPrinter = QPrinterInfo::defaultPrinter();
    const bool hasPrinter = !defaultPrinter.isNull();
    target.printer = hasPrinter ? std::make_unique<QPrinter>(defaultPrinter, QPrinter::HighResolution)
                                : std::make_unique<QPrinter>(QPrinter::HighResolution);
    if (!hasPrinter) {
        target.pdf = std::make_unique<platform::NewFile>();
        target.pdfFolder = pdfFolder;
        // An error is only stored here and the target is still returned; Begin is where it stops
        // the print.
        target.pdfError = target.pdf->Create((pdfFolder + "/" + print::kPrintPdfBaseName).toStdString());
        target.printer->setOutputFormat(QPrinter::PdfFormat);
        target.printer->setOutputFileName(QString::fromStdString(target.pdf->TempPath()));
    }
    target.printer->setPageOrientation(QPageLayout::Portrait);
    return target;
}

void MdiFormLintor::MnuPrint_click() {
    const int choice = FrmPrtOption::Ask(this);
    if (choice != kPrintForms && choice != kPrintText) return;
    const QString programDir = QString::fromStdString(run_.programDir);
    PrintTarget target = OpenPrinter(programDir);
    // Declared after the target, so on every return the painter is destroyed while its printer
    // still exists.
    QPainter painter;

    if (choice == kPrintText) {
        const print::TextPrint text =
            run_.ReviewMode ? print::ReviewedLines(run_.ReviewFile)
                            : print::LiveReportLines(run_.programDir + "/" + print::kPrintFileName, run_.ReportedPages(),
                                                     platform::Clock::Default().LocalNow(),
                                                     PrintedAtText(QDateTime::currentDateTime()).toStdString());
        if (text.failure) {
            ShowMessage(QString::fromStdString(text.failure->text), kButtonSetOk,
                        QString::fromStdString(text.failure->title), this);
            return;
        }
        if (!Begin(painter, target, this)) return;
        // Measured after Begin, when the painter has the print font and the printer's resolution,
        // so both heights are in printer pixels.
        const int lineHeight = painter.fontMetrics().lineSpacing();
        const int pageHeight = target.printer->height();
        int y = 0;
        for (const std::string& line : text.lines) {
            // The line's bottom edge is tested, so no line is cut: with a page of 100 and lines of
            // 30, y runs 0, 30, 60 and the fourth line (90 + 30 > 100) starts a new page at 0.
            // Testing before drawing also avoids a blank page after the last line.
            if (y + lineHeight > pageHeight) {
                target.printer->newPage();
                y = 0;
            }
            FrmPrtScrn::PrintText(painter, 0, y, QString::fromStdString(line));
            y += lineHeight;
        }
        Finish(painter, target, this);
        return;
    }

    // Each page is shown in turn and captured once it has painted itself.
    // The keyboard focus leaves the window meanwhile, so no page is printed
    // with the focused control's ring (focus_ring.h).
    const QPointer<QWidget> focused = focusWidget();
    if (focused) focused->clearFocus();
    FrmPrtScrn frmPrtScrn;
    std::vector<QImage> pictures;
    BuildPendingParts();
    for (int page : {kLinePage, kServicesPage, kBertPage}) {
        PageHost->setCurrentIndex(page);
        pictures.push_back(frmPrtScrn.FormPrint(PageHost->currentWidget()));
    }
    const QString footer = run_.ReviewMode ? ReviewFooterText(run_.ReviewFile)
                                           : PrintedAtText(QDateTime::currentDateTime());
    if (Begin(painter, target, this)) {
        std::vector<print::Size> sizes;
        for (const QImage& p : pictures) sizes.push_back(SizeOf(p));
        // The sizes go in as image pixels and the placements come out for the printer's page, in
        // the same order as the pictures; drawImage scales each picture into its rectangle.
        const print::SheetLayout sheet = print::PlacePictures(
            sizes, {target.printer->width(), target.printer->height()}, painter.fontMetrics().height());
        for (std::size_t i = 0; i < pictures.size(); ++i) {
            const print::Placement& at = sheet.pictures[i];
            painter.drawImage(QRect(at.left, at.top, at.width, at.height), pictures[i]);
        }
        FrmPrtScrn::PrintText(painter, sheet.footerLeft, sheet.footerTop, footer);
        Finish(painter, target, this);
    }
    // Runs whether or not the printing began, because the capture loop left kBertPage showing.
    run_.LoadPage(run_.CurrentPage);
    if (focused) focused->setFocus(Qt::OtherFocusReason);  // on the page shown again
}

}  // namespace lintor
