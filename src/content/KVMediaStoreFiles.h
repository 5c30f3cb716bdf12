#pragma once

#include <functional>

#include <QString>

class KVDatabase;

// A medium is written into the media store under a name of its own until the
// row that names it is committed, and only then takes its final name. A
// process killed in between leaves only such names behind; the sweep settles
// them: a file whose final name a row names takes that name (the kill fell
// between commit and rename), any other one is removed. Files under final
// names are never touched, and names this process still writes or waits to
// publish are left alone. Only the process that holds the data folder's
// single-instance lock settles anything: the files another instance is still
// writing would look like leftovers.
class KVMediaStoreFiles
{
public:
    // What a look-up of a final name among the media rows gave.
    enum class RowLookup { Named, Unnamed, Failed };

    static void setSingleInstanceLockHeld(bool held);
    static bool isSingleInstanceLockHeld();

    static QString temporaryName(const QString& finalName);
    static bool isTemporaryName(const QString& fileName);

    // Marks a temporary file as in use by this process, or no longer.
    static void hold(const QString& temporaryPath);
    static void release(const QString& temporaryPath);

    // Gives the temporary file of a medium its final name; false when it
    // could not (the next sweep tries again).
    static bool publish(const QString& folder, const QString& finalName);
    static void discard(const QString& folder, const QString& finalName);

    // Settles the leftovers of the folder; lookUp tells whether a row names a
    // final name. A leftover whose look-up failed stays for the next sweep.
    // Returns how many files it renamed or removed.
    static int sweep(const QString& folder, const std::function<RowLookup(const QString&)>& lookUp);
    // The same for the user's media store and database; nothing without an
    // open database, which alone can tell leftovers from committed media, and
    // nothing without the single-instance lock.
    static int sweepMediaStore();
    // The user's open database and media folder, when this process may
    // settle the media store.
    static bool settlingStore(KVDatabase*& database, QString& folder);

private:
    static const QLatin1String TemporaryPrefix;
};
