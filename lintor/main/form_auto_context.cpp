#include "lintor/main/form_auto_context.h"

#include <QSettings>

#include "lintor/windows/form_bert.h"
#include "lintor/main/mdi_form_lintor.h"
#include "lintor/desktop/user_settings.h"

namespace lintor {

namespace {

// The bit error page keeps its choices in the user's settings whenever they
// change; a pattern changes them too.
void StoreBertChoices(const report::BertPage& bert) {
    QSettings settings = UserSettings();
    const QString section = QString(kParametersSection) + "/";
    for (int i = 0; i < report::kBertComboCount; ++i)
        settings.setValue(section + kBertComboKey + QString::number(i), bert.combos[i].selected);
    settings.setValue(section + kBertUserTimeKey, bert.userTimeSlider);
    settings.setValue(section + kBertUserPatternKey, QString::fromStdString(bert.userPattern));
}

}  // namespace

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
        StoreBertChoices(window.Pages().bert);
        window.ShowRunState();
        bert->BertPageReady = true;
    };
    return c;
}

}  // namespace lintor
