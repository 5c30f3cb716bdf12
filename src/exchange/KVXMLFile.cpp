/*
 * Reads an exchange file into a libxml tree, on request after an XSLT transformation, and turns
 * failures into texts. The transformation writes to a temporary file and switches this object's
 * file name to it, so that later parsing and validation work on the result. The tree is built at
 * the first need and kept for the current name. Failures wait either in m_pendingError or as
 * libxml's last error until getLastErrorMsg() hands them out.
 */
#include "KVXMLFile.h"

#include <cstdarg>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryFile>

#include <libxml/parser.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>
#include <libxslt/xsltutils.h>

#include "KVFileRefusal.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVRegularFile.h"
#include "KVXmlGuard.h"
#include "KVXslTransformProcess.h"
#include "texts/exchange-dialogs.h"
#include "texts/exchange-xml.h"

namespace {

void logToProgramLog(const QString& message)
{
    KVLogger::instance()->logError(message);
}

// Our receivers of the libraries' diagnostics while we call them; the
// previous ones come back afterwards.
class KVXmlDiagnosticsScope
{
public:
    // The initialisers save the current receivers before the body replaces them. Each function is
    // kept together with its context, since a receiver given back with a foreign context would
    // misread it.
    KVXmlDiagnosticsScope()
        : m_structured(xmlStructuredError)
        , m_structuredContext(xmlStructuredErrorContext)
        , m_generic(xmlGenericError)
        , m_genericContext(xmlGenericErrorContext)
        , m_xslt(xsltGenericError)
        , m_xsltContext(xsltGenericErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, KVXmlGuard::logStructuredError);
        xmlSetGenericErrorFunc(nullptr, KVXmlCustomErrorHandler);
        xsltSetGenericErrorFunc(nullptr, KVXsltCustomErrorHandler);
    }
    ~KVXmlDiagnosticsScope()
    {
        xmlSetStructuredErrorFunc(m_structuredContext, m_structured);
        xmlSetGenericErrorFunc(m_genericContext, m_generic);
        xsltSetGenericErrorFunc(m_xsltContext, m_xslt);
    }

private:
    xmlStructuredErrorFunc m_structured;
    void* m_structuredContext;
    xmlGenericErrorFunc m_generic;
    void* m_genericContext;
    xmlGenericErrorFunc m_xslt;
    void* m_xsltContext;
};

}

KVXMLFile::KVXMLFile(const QString& fileName)
    : QFile(fileName)
{
    init();
}

KVXMLFile::KVXMLFile(const QString& fileName, const QString& xslPath)
    : QFile(fileName)
{
    init();
    execXSL(xslPath);
}

KVXMLFile::~KVXMLFile()
{
    releaseDocument();
}

// An error left pending by an earlier import never speaks for this one.
void KVXMLFile::init()
{
    // Taken before execXSL() can switch the name to a file in the temporary folder, so
    // exchangeFolder() keeps naming the place of the original file.
    m_exchangeFolder = QFileInfo(fileName()).absolutePath();
    KVXmlGuard::install(logToProgramLog, {resourcesFolder()});
    xmlResetLastError();
}

// The result goes to a file of our own, never into the exchange folder,
// which a planted link there could redirect.
void KVXMLFile::execXSL(const QString& xslPath)
{
    const QString stylePath = QDir::toNativeSeparators(QDir::cleanPath(xslPath));
    // Both inputs are checked before the transformation starts. A refusal leaves the file name as
    // it was.
    for (const QString& input : {stylePath, fileName()}) {
        const QString refusal = KVFileRefusal::of(input);
        if (!refusal.isEmpty()) {
            setPendingError(refusal);
            return;
        }
    }
    auto result = std::make_unique<QTemporaryFile>(QDir::temp().filePath(QStringLiteral("kvxsl-result-XXXXXX.xml")));
    if (!result->open()) {
        setPendingError(KVLanguageText::ui(KVTextId::XmlTransformFailed));
        return;
    }
    KVXslTransformProcess transformation;
    const QStringList readableFolders{QFileInfo(fileName()).absolutePath(), QFileInfo(stylePath).absolutePath(),
                                      resourcesFolder()};
    const KVXslTransformProcess::Outcome outcome = transformation.run(stylePath, fileName(), readableFolders, *result);
    const QString message = transformation.message();
    // A message of the transformation itself goes before the libxml error it carried over. That
    // error is turned into text at once, while the transformation object still exists.
    if (!message.isEmpty())
        setPendingError(message);
    else if (transformation.carriedError())
        m_pendingError = generateErrorMessage(transformation.carriedError());
    // The name switches only to a result that was written whole.
    if (outcome != KVXslTransformProcess::Outcome::Transformed)
        return;
    // The result is read again by its name, so whatever is still buffered has to reach the file
    // first.
    if (!result->flush()) {
        setPendingError(KVLanguageText::ui(KVTextId::XmlTransformNoResult));
        return;
    }
    // QFile's name may not be changed while the file is open. An open file is therefore closed,
    // renamed and opened again in its former mode.
    const bool wasOpen = isOpen();
    const OpenMode mode = openMode();
    close();
    setFileName(result->fileName());
    // A QTemporaryFile deletes its file when it is destroyed. Holding it in the member keeps the
    // result on disk for as long as this object reads it.
    m_pResult = std::move(result);
    if (wasOpen && !open(mode))
        qDebug("cant reopen file");
}

bool KVXMLFile::dtdValidate(const QString& publicId, const QString& dtdPath, bool)
{
    KVXmlDiagnosticsScope diagnostics;
    if (!ensureParsed())
        return false;
    // Kept in a variable because the pointer into it has to stay valid until xmlParseDTD() has
    // returned.
    const QByteArray publicIdText = publicId.toUtf8();
    xmlDtdPtr dtd = xmlParseDTD(publicId.isEmpty() ? nullptr : reinterpret_cast<const xmlChar*>(publicIdText.constData()),
                                reinterpret_cast<const xmlChar*>(dtdPath.toUtf8().constData()));
    xmlValidCtxtPtr context = xmlNewValidCtxt();
    // A DTD that cannot be loaded gives the same false as an invalid document; the difference
    // shows only in the reported errors. xmlValidateDtd() returns 1 for a valid document.
    const bool valid = dtd && context && xmlValidateDtd(context, static_cast<xmlDocPtr>(m_pDocument), dtd) == 1;
    if (context)
        xmlFreeValidCtxt(context);
    xmlFreeDtd(dtd);
    return valid;
}

// The tree stays the property of this object: it is freed in the destructor, or when a later call
// parses under another file name. Callers must neither free it nor keep it longer.
_xmlDoc* KVXMLFile::parsedDocument()
{
    KVXmlDiagnosticsScope diagnostics;
    return ensureParsed() ? static_cast<xmlDocPtr>(m_pDocument) : nullptr;
}

// This tree is not stored in the object, so freeing it is up to the caller.
_xmlDoc* KVXMLFile::parseContent(const QByteArray& content)
{
    KVXmlDiagnosticsScope diagnostics;
    bool refused = false;
    return KVXmlGuard::parseContent(content, QByteArray(), 0, nullptr, refused);
}

QString KVXMLFile::getLastErrorMsg()
{
    QString message;
    // The swap empties the pending text, so each one is handed out once. It goes before libxml's
    // error, which is reset in either case and does not turn up at the next call.
    message.swap(m_pendingError);
    if (message.isEmpty())
        message = generateErrorMessage(xmlGetLastError());
    xmlResetLastError();
    return message;
}

QString KVXMLFile::generateErrorMessage(const _xmlError* const& error) const
{
    if (!error)
        return QString();
    // libxml leaves strings it has nothing for as null; they become empty texts here.
    auto text = [](const char* value) { return QString::fromUtf8(value ? value : ""); };
    const QStringList lines{
        KVLanguageText::ui(KVTextId::XmlErrorDomain).arg(error->domain),
        KVLanguageText::ui(KVTextId::XmlErrorCode).arg(error->code),
        KVLanguageText::ui(KVTextId::XmlErrorLevel).arg(static_cast<int>(error->level)),
        KVLanguageText::ui(KVTextId::XmlErrorFile).arg(text(error->file)),
        KVLanguageText::ui(KVTextId::XmlErrorLine).arg(error->line),
        KVLanguageText::ui(KVTextId::XmlErrorColumn).arg(error->int2),
        KVLanguageText::ui(KVTextId::XmlErrorText1).arg(text(error->str1)),
        KVLanguageText::ui(KVTextId::XmlErrorText2).arg(text(error->str2)),
        KVLanguageText::ui(KVTextId::XmlErrorText3).arg(text(error->str3)),
        KVLanguageText::ui(KVTextId::XmlErrorNumber).arg(error->int1),
        KVLanguageText::ui(KVTextId::XmlErrorMessage).arg(text(error->message).trimmed())};
    return lines.join(QLatin1Char('\n'));
}

QString KVXMLFile::tooLargeMessage(qint64 size)
{
    // The size is rounded up so that it never reads the same as the bound. With a bound of 100
    // mebibytes, a file one byte larger is shown as 101, where rounding down would give 100.
    const qint64 mebibyte = 1024 * 1024;
    // A file that grew while it was read may already seem small again: it was larger than the bound.
    const qint64 shown = qMax(size, MaximumDocumentBytes + 1);
    return KVLanguageText::ui(KVTextId::XmlImportFileTooLarge)
        .arg((shown + mebibyte - 1) / mebibyte)
        .arg(MaximumDocumentBytes / mebibyte);
}

QString KVXMLFile::resourcesFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/");
}

QString KVXMLFile::exchangeFolder() const
{
    return m_exchangeFolder;
}

bool KVXMLFile::ensureParsed()
{
    // The name is part of the test because execXSL() switches it; a tree of the former file is
    // then freed and the new one parsed. After a failed parse the pointer is null, so the next
    // call tries again.
    if (m_pDocument && m_parsedFileName == fileName())
        return true;
    releaseDocument();
    m_parsedFileName = fileName();
    bool refused = false;
    KVRegularFile::Read read = KVRegularFile::Read::Done;
    // Short texts inside their nodes: the tree of a large file is several times its size. The
    // reading only takes nodes out of it, which such nodes allow.
    m_pDocument = KVXmlGuard::parseRegularFile(fileName(), XML_PARSE_COMPACT, nullptr, refused, read);
    // These cases concern reading the file and set a text of their own. For content that is merely
    // malformed nothing is set here, and getLastErrorMsg() falls back on libxml's last error.
    switch (read) {
    case KVRegularFile::Read::Done:
        break;
    case KVRegularFile::Read::Special:
        setPendingError(KVFileRefusal::notRegular(fileName()));
        return false;
    case KVRegularFile::Read::TooLarge:
        setPendingError(tooLargeMessage(QFileInfo(fileName()).size()));
        return false;
    case KVRegularFile::Read::Changed:
        setPendingError(KVFileRefusal::changedWhileRead(fileName()));
        return false;
    case KVRegularFile::Read::Failed:
        setPendingError(KVLanguageText::ui(KVTextId::XmlImportCannotOpen));
        return false;
    }
    if (refused)
        setPendingError(KVLanguageText::ui(KVTextId::XmlImportEntityDeclared));
    return m_pDocument != nullptr;
}

void KVXMLFile::releaseDocument()
{
    // xmlFreeDoc() accepts null, so this also works when nothing was parsed. Setting the pointer
    // to null afterwards prevents a second release.
    xmlFreeDoc(static_cast<xmlDocPtr>(m_pDocument));
    m_pDocument = nullptr;
}

void KVXMLFile::setPendingError(const QString& message)
{
    // A later message replaces an earlier one that was not fetched; the log receives both.
    m_pendingError = message;
    KVLogger::instance()->logError(QStringLiteral("XML exchange file: %1").arg(message));
}

// Has the signature libxml expects of a generic error receiver. The context is ignored, as
// KVXmlDiagnosticsScope registers it with null.
void KVXmlCustomErrorHandler(void*, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    KVXmlGuard::logFormatted(format, arguments);
    va_end(arguments);
}

void KVXsltCustomErrorHandler(void*, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    KVXmlGuard::logFormatted(format, arguments);
    va_end(arguments);
}
