#pragma once

// Tells the user that the database is being moved to the current format, for
// as long as that takes. The program shows an explanation dialog; tests
// install a notice that records instead of waiting.
class KVDatabaseUpgradeNotice
{
public:
    virtual ~KVDatabaseUpgradeNotice();

    // Shows the notice and returns once the user has had time to read it.
    virtual void show() = 0;
    virtual void close() = 0;
};
