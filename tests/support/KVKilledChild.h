#pragma once

#include <functional>

#include <QProcess>
#include <QString>

// One test function of this very test program, run in a child process that
// the test kills at a moment of its choosing, to see what a kill there leaves.
class KVKilledChild
{
public:
    // The child runs `function` with `variable` set to `value`; its warnings
    // must not end it before it is killed.
    KVKilledChild(const QString& function, const char* variable, const QString& value);
    // A child the test left running (a failed check) goes with the test.
    ~KVKilledChild();

    bool waitForStarted();
    // Whether ready() came to hold within a minute, while the child still ran.
    bool waitUntil(const std::function<bool()>& ready);
    void kill();
    qint64 processId() const;

private:
    QProcess m_child;
};
