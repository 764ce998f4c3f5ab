#pragma once
// The Print command: pictures of the three test pages stacked on one sheet
// with a footer line, or the report's text, on the default printer; without
// one, into a PDF file of its own in the program folder, whose path is shown.
#include <QDateTime>
#include <QLocale>
#include <QPrinter>
#include <QString>
#include <memory>
#include <string>

#include "platform/replace_file.h"

namespace lintor {

inline constexpr int kPrintPointSize = 10;

// "Live Test printed @ 2024-January-31,09:05:07", the month in `locale`'s language.
QString PrintedAtText(const QDateTime& now, const QLocale& locale = QLocale::system());
// "Filename : " and the reviewed report's name without its folders.
QString ReviewFooterText(const std::string& reviewFile);

struct PrintTarget {
    // Without a printer: the PDF being written, named when it is complete
    // (declared first, it is removed after the printer let go of it), and
    // the folder it goes to.
    std::unique_ptr<platform::NewFile> pdf;
    QString pdfFolder;
    std::error_code pdfError;  // the PDF could not even be started
    std::unique_ptr<QPrinter> printer;
};
// The default printer in portrait, or a new PDF file in `pdfFolder` when
// there is none.
PrintTarget OpenPrinter(const QString& pdfFolder);

}  // namespace lintor
