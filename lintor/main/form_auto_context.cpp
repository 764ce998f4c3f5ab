#include "lintor/main/form_auto_context.h"

#include <QSettings>

#include "lintor/windows/bert_page_settings.h"
#include "lintor/windows/form_bert.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/desktop/user_settings.h"

namespace lintor {


AutoTestContext AutoTestContextOf(MdiFormLintor& window) {
    AutoTestContext c;
    c.programDir = window.Run().programDir;
    c.pages = &window.Pages();
    c.run = &window.Run();
    c.titleLabel = window.statusStrip.Label1[0];
    c.changed = [&window] { window.ShowRunState(); };
    c.whileChoicesChange = [&window](const std::function<void()>& apply) {
        FormBert* bert = window.FormBert;
        bert->BertPageReady = false;
        apply();
        // The page keeps its choices in the user's settings whenever they
        // change; a pattern changes them too.
        auto settings = UserSettings();
        StoreBertChoices(window.Pages().bert, settings);
        window.ShowRunState();
        bert->BertPageReady = true;
    };
    return c;
}

}  // namespace lintor
