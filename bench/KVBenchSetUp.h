#pragma once

#include <QtGlobal>

// A benchmark whose own rows were not stored would time other work than it
// names: it stops instead.
inline void kvBenchRequire(bool done, const char* what)
{
    if (!done)
        qFatal("benchmark set-up failed: %s", what);
}

// Web views headless, also when the benchmark runs as root (the web engine's
// sandbox refuses root); a value the caller set stays.
inline void kvBenchUseHeadlessWebEngine()
{
    const auto setDefault = [](const char* name, const char* value) {
        if (qEnvironmentVariableIsEmpty(name))
            qputenv(name, value);
    };
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("QT_QUICK_BACKEND", "software");
    setDefault("QTWEBENGINE_DISABLE_SANDBOX", "1");
    setDefault("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-timer-throttling");
}
