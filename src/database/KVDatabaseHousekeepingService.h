#pragma once

#include <QObject>

// The fixes that must run at certain schema versions.
class KVDatabaseHousekeepingService : public QObject
{
    Q_OBJECT

public:
    explicit KVDatabaseHousekeepingService(QObject* parent);
    ~KVDatabaseHousekeepingService() override;

    // Rewrites the rich text of every card and multiple-choice option into the
    // form the current converter produces, behind a window-modal progress dialog.
    void bugFix_0110();
    // Called after each migration script; this build has no fix of that kind.
    void performBugfixes(int version);
};
