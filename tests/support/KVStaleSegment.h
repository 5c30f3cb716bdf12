#pragma once

#include <QString>

// The single-instance segment that a killed program leaves in a temporary
// folder. The kernel lets go of a killed process's attachment a moment after
// the process is reported finished.
class KVStaleSegment
{
public:
    // Releases the segment. Tests that kill programs call it before the folder
    // goes: without its key file nobody could release the segment any more,
    // and its system key may come round again for another folder.
    static void release(const QString& key, const QString& temporaryFolder);

private:
    // Waits until no process is attached to the segment of the folder any
    // more; false when that does not happen in time.
    static bool waitUntilUnattached(const QString& temporaryFolder);
    static int attachments(const QString& temporaryFolder);
};
