#include "lintor/windows/strip_mnemonics.h"

#include <array>

#include "common/button_caption.h"
#include "lintor/runs/run_control.h"
#include "lintor/windows/toolbar_strip.h"

namespace lintor {

namespace {
struct Letter {
    const char* caption;
    char letter;
};
constexpr std::array<Letter, 16> kLetters{{
    // The toolbar: the letters of the menus it stands for.
    {"Auto Test", 'A'},
    {"New", 'N'},
    {kReviewButtonCaption, 'R'},
    {kResumeButtonCaption, 'R'},
    {"Print", 'P'},
    {"Exit", 'E'},
    {kTraceOnCaption, 'T'},
    {kTraceOffCaption, 'T'},
    {kAnalyserCaption, 'c'},
    {kHelpCaption, 'H'},
    // The run strip: none of the menus' letters.
    {kRunTestDesignCaption, 's'},
    {kAbortTestCaption, 's'},
    {kAbortAutoTestCaption, 's'},
    {kPreviousPageCaption, 'o'},
    {kNextPageCaption, 'x'},
    {kSaveResultsCaption, 'v'},
}};
}  // namespace

QString StripButtonText(const QString& caption) {
    for (const Letter& entry : kLetters)
        if (caption == QLatin1String(entry.caption)) return WithMnemonic(caption, QLatin1Char(entry.letter));
    return caption;
}

}  // namespace lintor
