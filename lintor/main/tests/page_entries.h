#pragma once
// Every text entry the pages show, for the tests and benchmarks that put the
// cursor in each of them: each page is shown in turn and its visible line
// edits (an editable combo box's among them) are handed over one by one.
#include <QCoreApplication>
#include <QLineEdit>
#include <QStackedWidget>
#include <functional>

#include "lintor/main/mdi_form_lintor.h"
#include "lintor/runs/bert_run.h"
#include "lintor/runs/run_control.h"

namespace lintor::testing {

// The bit error page's pattern choice whose entry, the user's own pattern, shows.
inline constexpr int kUserPatternChoice = 0;

inline void ForEachPageEntry(MdiFormLintor& window, const std::function<void(QLineEdit*)>& visit) {
    window.Pages().bert.combos[kBertPatternCombo].selected = kUserPatternChoice;
    for (int page : {kLinePage, kServicesPage, kBertPage}) {
        window.Run().LoadPage(page);
        QCoreApplication::processEvents();
        for (QLineEdit* entry : window.PageHost->currentWidget()->findChildren<QLineEdit*>())
            if (entry->isVisible()) visit(entry);
    }
}

}  // namespace lintor::testing
