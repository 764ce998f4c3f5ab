/*
 * Turns argv into either an exit status or a list of accepted arguments. The parser is built from
 * the caller's Syntax, and its help text is made before parsing, since both the help and the error
 * paths print it. Errors in the options are looked at first, then help, then version, and last the
 * arguments.
 */
#include "common/program_command_line.h"

#include <QCommandLineParser>
#include <cstdio>

#include "lintor_version.h"

namespace program_command_line {

namespace {
// QCommandLineParser names the program so when no application object exists yet.
constexpr char kUnnamedProgram[] = "<executable_name>";

// Converts to the local 8-bit encoding for the terminal, and flushes because the caller may end
// the program right after.
void Print(std::FILE* to, const QString& text) {
    std::fputs(text.toLocal8Bit().constData(), to);
    std::fflush(to);
}

Parsed UsageError(const QString& usage, const Syntax& syntax, const QString& error) {
    Print(stderr, syntax.program + ": " + error + "\n\n" + usage);
    return Parsed{kExitUsage, {}};
}
}  // namespace

QString SuiteVersion() { return QString::fromStdString(lintor_version::Text()); }

Parsed Parse(const Syntax& syntax, int argc, const char* const* argv) {
    QCommandLineParser parser;
    parser.setApplicationDescription(syntax.description);
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    if (!syntax.argumentsName.isEmpty()) {
        parser.addPositionalArgument(syntax.argumentsName, syntax.argumentsHelp, syntax.argumentsSyntax);
    }
    QStringList words;
    // argv[0] goes in too, because parse() takes the first word as the program's name and skips
    // it.
    for (int i = 0; i < argc; ++i) words << QString::fromLocal8Bit(argv[i]);
    QString usage = parser.helpText();
    usage.replace(kUnnamedProgram, syntax.program);

    // parse() only reports, where process() would print and exit by itself. An unknown option
    // beside --help therefore still ends with kExitUsage.
    if (!parser.parse(words)) return UsageError(usage, syntax, parser.errorText());
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        Print(stdout, usage);
        return Parsed{0, {}};
    }
    if (parser.isSet(version)) {
        Print(stdout, syntax.program + " " + SuiteVersion() + "\n");
        return Parsed{0, {}};
    }
    const QStringList arguments = parser.positionalArguments();
    for (const QString& argument : arguments) {
        // Without an arguments name even one argument is an error; with a name but no `takes`, any
        // argument passes.
        if (syntax.argumentsName.isEmpty() || (syntax.takes && !syntax.takes(argument))) {
            return UsageError(usage, syntax, QStringLiteral("unexpected argument '%1'.").arg(argument));
        }
    }
    return Parsed{std::nullopt, arguments};
}

}  // namespace program_command_line
