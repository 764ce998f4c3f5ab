#pragma once
// The Print command: pictures of the three test pages stacked on one sheet
// with a footer line, or the report's text, on the default printer; without
// one, into a PDF file in the program folder whose path is shown.
#include <QDateTime>
#include <QLocale>
#include <QPrinter>
#include <QString>
#include <memory>
#include <string>

namespace lintor {

inline constexpr const char* kPrintPdfName = "print.pdf";
inline constexpr int kPrintPointSize = 10;

// "Live Test printed @ 2024-January-31,09:05:07", the month in `locale`'s language.
QString PrintedAtText(const QDateTime& now, const QLocale& locale = QLocale::system());
// "Filename : " and the reviewed report's name without its folders.
QString ReviewFooterText(const std::string& reviewFile);

struct PrintTarget {
    std::unique_ptr<QPrinter> printer;
    QString pdfPath;  // set when there is no printer and the print goes to this file
};
// The default printer in portrait, or a PDF file at `pdfPath` when there is none.
PrintTarget OpenPrinter(const QString& pdfPath);

}  // namespace lintor
