#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <cstdarg>

#include "KVRegularFile.h"

struct _xmlDict;
struct _xmlDoc;
struct _xmlError;
struct _xsltSecurityPrefs;

// The rules every parse of outside XML follows, in the program and in its
// style-sheet helper alike: no network, no entity substitution, a document
// declaring any entity is refused, and files are read only inside the
// readable folders. Depends on nothing of the program but Qt Core, so that
// the helper can carry it.
class KVXmlGuard
{
public:
    // No document larger than this is parsed. Within it the library's own
    // bounds on single texts are lifted: a card side the export writes may
    // pass its 10 MB per text.
    static constexpr qint64 MaximumDocumentBytes = 160 * 1024 * 1024;

    using LogSink = void (*)(const QString& message);

    // Installs the guarded loaders (once) and sets where reading is allowed
    // and where refusals and diagnostics go.
    static void install(LogSink sink, const QStringList& readableFolders);

    // The real regular file a reference names when it lies in a readable folder; else empty.
    static QString readablePath(const char* url);
    // The first file a loader or parseFile refused since install, as it was named; empty when none.
    static QString refusedPath();
    // refused reports a document that declares an entity.
    static _xmlDoc* parseFile(const QString& path, int extraOptions, bool& refused, _xmlDict* dictionary = nullptr);
    static _xmlDoc* parseContent(const QByteArray& bytes, const QByteArray& url, int extraOptions,
                                 _xmlDict* dictionary, bool& refused);
    // A regular file pulled by the parser piece by piece, so that the file is
    // never held whole beside its tree; read tells how the file was read, and
    // no document comes of one that was not read whole and unchanged.
    static _xmlDoc* parseRegularFile(const QString& path, int extraOptions, _xmlDict* dictionary, bool& refused,
                                     KVRegularFile::Read& read);
    // No writing, no folders, no network; reading only where readablePath allows.
    static _xsltSecurityPrefs* newSecurityPrefs();

    // The libraries' diagnostics, one sink line each: structured records
    // without the document's context line, printf-style ones cut to 1,999 bytes.
    static void logStructuredError(void* context, _xmlError* error);
    static void logFormatted(const char* format, va_list arguments);

private:
    static void log(const QString& message);
};
