#pragma once

#include <QString>
#include <QTemporaryDir>

// Gives a test process a private, empty home: HOME and the XDG folders point
// into a temporary folder that is removed at the end, so no test touches the
// real home folder or the real settings.
class KVTestEnvironment
{
public:
    KVTestEnvironment();

    QString homePath() const;
    // Call once the application object exists.
    static void enableStandardPathsTestMode();

private:
    QTemporaryDir m_home;
};
