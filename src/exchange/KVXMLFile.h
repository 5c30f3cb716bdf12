#pragma once

#include <memory>

#include <QFile>
#include <QString>

#include "KVXmlGuard.h"

class QTemporaryFile;

struct _xmlDoc;
struct _xmlError;

// The exchange file as an import sees it before reading: optionally
// transformed by the user's style sheet (the object then stands for the
// result, a private temporary file that goes with the object), then checked
// against our DTDs. Parsing never reaches the network, never substitutes
// entities and refuses documents that declare any; style sheets run in a
// bounded helper process without write, folder or network rights and read
// only inside the exchange folder and their own.
class KVXMLFile : public QFile
{
    Q_OBJECT

public:
    // Larger documents are refused unread: above the 152 MB of our own export
    // of a lesson of 100,000 cards, and reading one holds about three times its size.
    static constexpr qint64 MaximumDocumentBytes = KVXmlGuard::MaximumDocumentBytes;

    explicit KVXMLFile(const QString& fileName);
    KVXMLFile(const QString& fileName, const QString& xslPath);
    ~KVXMLFile() override;

    void execXSL(const QString& xslPath);
    // The public id is handed to the DTD parser; the flag has no effect.
    bool dtdValidate(const QString& publicId, const QString& dtdPath, bool flag);
    // The document dtdValidate checks, parsed once; null when it cannot be
    // parsed. It stays the file's.
    _xmlDoc* parsedDocument();
    // Content that is no file, parsed under the same rules; the caller frees
    // the document (xmlFreeDoc).
    static _xmlDoc* parseContent(const QByteArray& content);
    // The pending error's text, empty when none; clears it.
    QString getLastErrorMsg();
    QString generateErrorMessage(const _xmlError* const& error) const;
    // The refusal of a document of size bytes, past MaximumDocumentBytes.
    static QString tooLargeMessage(qint64 size);

    // The folder the DTDs (and nothing else outside an import) are read from.
    static QString resourcesFolder();
    // The folder of the file the import was given, where its media lie,
    // also after a transformation.
    QString exchangeFolder() const;

private:
    void init();
    // The file parsed once; later validations use the same document.
    bool ensureParsed();
    void releaseDocument();
    void setPendingError(const QString& message);

    QString m_exchangeFolder;
    std::unique_ptr<QTemporaryFile> m_pResult;
    void* m_pDocument = nullptr;
    QString m_parsedFileName;
    QString m_pendingError;
};

// printf-style receivers of the libraries' generic diagnostics: one log line each, cut to 1,999 bytes.
void KVXmlCustomErrorHandler(void* context, const char* format, ...);
void KVXsltCustomErrorHandler(void* context, const char* format, ...);
