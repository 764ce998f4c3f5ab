#pragma once
// What the toolbar's tests share: HOME and the XDG folders of the test
// program in a temporary place, and a wait that pumps events.
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <cstdlib>
#include <functional>

namespace lintor::toolbar_test {

inline constexpr double kTestTimeScale = 0.01;

inline bool WaitUntil(const std::function<bool()>& done, int limitMs = 5000) {
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < limitMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return done();
}

// HOME and the XDG folders of this test program, set before Qt reads them.
inline const QTemporaryDir& UserHome() {
    static QTemporaryDir home;
    static const bool set = [] {
        for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR", "XDG_STATE_HOME"})
            ::setenv(name, QDir(home.path()).filePath(QString(name).toLower()).toLocal8Bit().constData(), 1);
        ::setenv("HOME", home.path().toLocal8Bit().constData(), 1);
        return true;
    }();
    (void)set;
    return home;
}

}  // namespace lintor::toolbar_test
