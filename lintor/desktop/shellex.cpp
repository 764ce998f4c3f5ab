/*
 * Runs a program or hands a document to the desktop, and turns the result into an outcome value in
 * the style of the Windows shell. shellex traces the request, lets Open choose the way by looking
 * at the file, and maps a failing value through ShellErrorFor to a number and a text. That pair
 * goes to the trace and into one error state shared by the whole program, which LastRecordedError
 * reads and ClearRecordedError empties.
 */
#include "lintor/desktop/shellex.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <array>

#include "common/program_start.h"
#include "lintor/session/devlink_binding.h"

namespace lintor {

namespace {
constexpr QChar kQuote = u'"';
// Failures without an error number of their own are numbered above this base.
constexpr std::int64_t kApplicationErrorBase = 2147220456;
constexpr const char* kErrorSource = ".GShell";

struct TableRow {
    int value;
    std::int32_t number;  // 0: the value less kApplicationErrorBase
    const char* text;
};
// Searched by value, so the order of the rows has no effect; a value without a row gets
// kOtherError.
constexpr std::array<TableRow, 13> kErrors{{
    {0, 7, "Out of memory"},
    {2, 53, "File not found"},
    {3, 76, "Path not found"},
    {5, 75, "Path/file access error"},
    {8, 7, "Out of memory"},
    {11, 0, "The executable file is invalid or corrupt"},
    {26, 75, "A sharing violation occurred."},
    {27, 0, "This file type does not have a valid file association."},
    {28, 286, "The file could not be opened due to time out.  Please try again in a moment."},
    {29, 285, "The file could not be opened because the DDE transaction failed.  Please try again in a moment."},
    {30, 285, "The file could not be opened because the target application is busy.  Please try again in a moment."},
    {31, 0, "No application is associated with this file type."},
    {32, 48, "The specified dynamic-link library was not found."},
}};
constexpr const char* kOtherError = "An error occurred occurred whilst trying to open or print the selected file.";

// Made at first use and then kept until the program ends, so the references handed out by
// LastRecordedError stay valid.
RecordedError& ErrorState() {
    static RecordedError error;
    return error;
}

QString Quoted(const QString& text) { return text.startsWith(kQuote) ? text : kQuote + text + kQuote; }

// The length test matters for a lone quote character, which both starts and ends with a quote and
// would otherwise be cut to nothing.
QString Unquoted(const QString& text) {
    if (text.size() >= 2 && text.startsWith(kQuote) && text.endsWith(kQuote)) return text.mid(1, text.size() - 2);
    return text;
}

// What the desktop made of the request, as an outcome value.
int Open(const QString& file, const QStringList& arguments, const QString& directory) {
    const QFileInfo info(file);
    // The folder is tested before the file, so a missing folder gives 3 and a missing name in an
    // existing folder gives 2.
    if (file.isEmpty() || !info.dir().exists()) return kShellPathNotFound;
    if (!info.exists()) return kShellFileNotFound;
    // Folders usually carry the execute bit too, so isFile keeps them from being started as
    // programs; they go on to the opener.
    if (info.isFile() && info.isExecutable())
        return StartDetached(file, arguments, directory) ? kShellStarted : kShellBadExecutable;
    if (!info.isReadable()) return kShellAccessDenied;
    // openDocument can be replaced by the caller, and an empty function counts as no association
    // instead of throwing when called.
    return openDocument && openDocument(QUrl::fromLocalFile(info.absoluteFilePath())) ? kShellStarted
                                                                                       : kShellNoAssociation;
}
}  // namespace

std::function<bool(const QUrl& file)> openDocument = [](const QUrl& file) { return OpenDocument(file.toLocalFile()); };

// Value 2 gives its own number 53. Value 11 has number 0 in the table and gives 11 - 2147220456 =
// -2147220445, which still fits 32 bits.
ShellError ShellErrorFor(int value) {
    for (const TableRow& row : kErrors)
        if (row.value == value)
            return {row.number != 0 ? row.number : static_cast<std::int32_t>(value - kApplicationErrorBase),
                    row.text};
    return {static_cast<std::int32_t>(value - kApplicationErrorBase), kOtherError};
}

const RecordedError& LastRecordedError() { return ErrorState(); }
void ClearRecordedError() { ErrorState() = {}; }

bool shellex(DevLinkBinding& dll, const QString& file, int showCommand, const QStringList& arguments,
             const QString& directory) {
    // The quoted copies serve the trace line alone; Open gets the arguments as they came, since no
    // shell will take quotes off again.
    QStringList shownArguments;
    for (const QString& argument : arguments) shownArguments << Quoted(argument);
    const QString parameters = shownArguments.isEmpty() ? Quoted(QString()) : shownArguments.join(u' ');
    // Joined, not formatted: a path may hold a "%1" of its own.
    dll.DVLTRACE(("shellex( " + Quoted(file) + ", " + QString::number(showCommand) + ", " + parameters + ", " +
                  directory + ")")
                     .toStdString());
    const int value = Open(Unquoted(file), arguments, directory);
    if (value < 0 || value > kShellLastFailure) return true;
    const ShellError error = ShellErrorFor(value);
    dll.DVLTRACE(("shellex() error: " + error.text + "(" + QString::number(error.number) + ")").toStdString());
    // A success returns above, so an earlier failure stays recorded until the next one replaces it
    // or ClearRecordedError is called.
    ErrorState() = {error.number, QCoreApplication::applicationName() + kErrorSource, error.text};
    return false;
}

}  // namespace lintor
