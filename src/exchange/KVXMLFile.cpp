#include "KVXMLFile.h"

#include <cstdarg>
#include <cstdio>

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>
#include <QUrl>

#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/valid.h>
#include <libxml/xmlerror.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include "KVLanguageText.h"
#include "KVLogger.h"
#include "texts/exchange-xml.h"

namespace {

// Parsing never reaches the network, never substitutes entities and never
// loads a document's external subset.
const int SafeParseOptions = XML_PARSE_NONET;
const int DiagnosticBufferBytes = 2000;

// Folders a transformation may read besides our resources: the exchange
// folder and the style sheet's own, for as long as it runs.
QStringList s_transformFolders;
xmlExternalEntityLoader s_defaultEntityLoader = nullptr;

QString canonicalFolder(const QString& folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + QLatin1Char('/');
}

QString localPath(const char* url)
{
    const QString text = QString::fromUtf8(url);
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(text).toLocalFile();
    return text.contains(QLatin1String("://")) ? QString() : text;
}

// The real file a reference names, when it lies in a folder we allow; else empty.
QString readablePath(const char* url)
{
    const QString path = localPath(url);
    const QString canonical = path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty())
        return QString();
    QStringList folders = s_transformFolders;
    folders.append(KVXMLFile::resourcesFolder());
    for (const QString& folder : qAsConst(folders)) {
        const QString allowed = canonicalFolder(folder);
        if (!allowed.isEmpty() && canonical.startsWith(allowed))
            return canonical;
    }
    return QString();
}

xmlParserInputPtr guardedEntityLoader(const char* url, const char* id, xmlParserCtxtPtr context)
{
    const QString path = url ? readablePath(url) : QString();
    if (path.isEmpty()) {
        KVLogger::instance()->logError(QStringLiteral("XML: refused to load %1").arg(QString::fromUtf8(url)));
        return nullptr;
    }
    return s_defaultEntityLoader(path.toUtf8().constData(), id, context);
}

void refuseEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    *static_cast<bool*>(parser->_private) = true;
    xmlStopParser(parser);
}

void logStructuredError(void*, xmlErrorPtr error)
{
    // Names, codes and lines only: the library's context line quotes the document.
    const QString message = QString::fromUtf8(error->message ? error->message : "").trimmed();
    KVLogger::instance()->logError(QStringLiteral("XML library (domain %1, code %2, line %3): %4")
                                       .arg(error->domain)
                                       .arg(error->code)
                                       .arg(error->line)
                                       .arg(message.left(DiagnosticBufferBytes - 1)));
}

// A document declaring any entity is refused; refused reports that.
xmlDocPtr parseGuardedContent(const QByteArray& bytes, const QByteArray& url, int extraOptions,
                              xmlDictPtr dictionary, bool& refused)
{
    refused = false;
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser)
        return nullptr;
    if (dictionary) {
        xmlDictFree(parser->dict);
        parser->dict = dictionary;
        xmlDictReference(dictionary);
    }
    parser->sax->entityDecl = refuseEntityDeclaration;
    parser->_private = &refused;
    xmlDocPtr document = xmlCtxtReadMemory(parser, bytes.constData(), bytes.size(),
                                           url.isEmpty() ? nullptr : url.constData(), nullptr,
                                           SafeParseOptions | extraOptions);
    xmlFreeParserCtxt(parser);
    if (refused && document) {
        xmlFreeDoc(document);
        document = nullptr;
    }
    return document;
}

// Parses a file we were allowed to read.
xmlDocPtr parseGuarded(const QString& path, int extraOptions, xmlDictPtr dictionary, bool& refused)
{
    refused = false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return nullptr;
    return parseGuardedContent(file.readAll(), QFileInfo(path).absoluteFilePath().toUtf8(), extraOptions,
                               dictionary, refused);
}

// Style sheet imports and document() reads: the same parse, only where reading is allowed.
xmlDocPtr guardedDocumentLoader(const xmlChar* uri, xmlDictPtr dictionary, int, void*, xsltLoadType)
{
    const QString path = readablePath(reinterpret_cast<const char*>(uri));
    if (path.isEmpty()) {
        KVLogger::instance()->logError(
            QStringLiteral("XSLT: refused to read %1").arg(QString::fromUtf8(reinterpret_cast<const char*>(uri))));
        return nullptr;
    }
    bool refused = false;
    return parseGuarded(path, XML_PARSE_NOCDATA, dictionary, refused);
}

int checkRead(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* value)
{
    return readablePath(value).isEmpty() ? 0 : 1;
}

xsltSecurityPrefsPtr makeSecurityPrefs()
{
    xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_FILE, checkRead);
    return prefs;
}

void cleanUpLibraries()
{
    xsltCleanupGlobals();
    xmlCleanupParser();
}

void installOnce()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    xmlInitParser();
    s_defaultEntityLoader = xmlGetExternalEntityLoader();
    xmlSetExternalEntityLoader(guardedEntityLoader);
    xsltSetLoaderFunc(guardedDocumentLoader);
    // The libraries allow their clean-up once, at the end of the process.
    qAddPostRoutine(cleanUpLibraries);
}

// Our receivers of the libraries' diagnostics while we call them; the
// previous ones come back afterwards.
class KVXmlDiagnosticsScope
{
public:
    KVXmlDiagnosticsScope()
        : m_structured(xmlStructuredError)
        , m_structuredContext(xmlStructuredErrorContext)
        , m_generic(xmlGenericError)
        , m_genericContext(xmlGenericErrorContext)
        , m_xslt(xsltGenericError)
        , m_xsltContext(xsltGenericErrorContext)
    {
        xmlSetStructuredErrorFunc(nullptr, logStructuredError);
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

class KVTransformFoldersScope
{
public:
    explicit KVTransformFoldersScope(const QStringList& folders)
    {
        s_transformFolders = folders;
    }
    ~KVTransformFoldersScope()
    {
        s_transformFolders.clear();
    }
};

void logDiagnostic(const char* format, va_list arguments)
{
    char buffer[DiagnosticBufferBytes];
    vsnprintf(buffer, sizeof buffer, format, arguments);
    KVLogger::instance()->logError(QString::fromUtf8(buffer));
}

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
    installOnce();
    xmlResetLastError();
}

void KVXMLFile::execXSL(const QString& xslPath)
{
    const QString stylePath = QDir::toNativeSeparators(QDir::cleanPath(xslPath));
    const QFileInfo exchangeInfo(fileName());
    KVXmlDiagnosticsScope diagnostics;
    KVTransformFoldersScope folders({exchangeInfo.absolutePath(), QFileInfo(stylePath).absolutePath()});
    bool refused = false;
    xmlDocPtr styleDocument = readablePath(stylePath.toUtf8().constData()).isEmpty()
        ? nullptr
        : parseGuarded(stylePath, XML_PARSE_NOCDATA, nullptr, refused);
    xsltStylesheetPtr style = styleDocument ? xsltParseStylesheetDoc(styleDocument) : nullptr;
    if (styleDocument && !style)
        xmlFreeDoc(styleDocument);
    xmlDocPtr document = style ? parseGuarded(fileName(), 0, nullptr, refused) : nullptr;
    if (!style || !document) {
        if (refused)
            setPendingError(KVLanguageText::ui(KVTextId::XmlImportEntityDeclared));
        else if (!xmlGetLastError())
            setPendingError(KVLanguageText::ui(KVTextId::XmlFileNotReadable).arg(style ? fileName() : stylePath));
        if (style)
            xsltFreeStylesheet(style);
        return;
    }
    xsltSecurityPrefsPtr prefs = makeSecurityPrefs();
    xsltTransformContextPtr context = xsltNewTransformContext(style, document);
    xsltSetCtxtSecurityPrefs(prefs, context);
    xmlDocPtr result = xsltApplyStylesheetUser(style, document, nullptr, nullptr, nullptr, context);
    const bool transformed = result && context->state == XSLT_STATE_OK;
    xmlChar* text = nullptr;
    int length = 0;
    if (transformed)
        xsltSaveResultToString(&text, &length, result, style);
    const QByteArray bytes(reinterpret_cast<const char*>(text), text ? length : 0);
    xmlFree(text);
    xmlFreeDoc(result);
    xsltFreeTransformContext(context);
    xsltFreeSecurityPrefs(prefs);
    xmlFreeDoc(document);
    xsltFreeStylesheet(style);
    const QString outputPath = resultFileName(fileName());
    QSaveFile output(outputPath);
    // The name switches only to a result that was written.
    if (!transformed || !output.open(QIODevice::WriteOnly) || output.write(bytes) != bytes.size() || !output.commit()) {
        setPendingError(KVLanguageText::ui(KVTextId::XmlTransformNoResult));
        return;
    }
    const bool wasOpen = isOpen();
    const OpenMode mode = openMode();
    close();
    setFileName(outputPath);
    if (wasOpen && !open(mode))
        qDebug("cant reopen file");
}

bool KVXMLFile::dtdValidate(const QString& publicId, const QString& dtdPath, bool)
{
    KVXmlDiagnosticsScope diagnostics;
    if (!ensureParsed())
        return false;
    const QByteArray publicIdText = publicId.toUtf8();
    xmlDtdPtr dtd = xmlParseDTD(publicId.isEmpty() ? nullptr : reinterpret_cast<const xmlChar*>(publicIdText.constData()),
                                reinterpret_cast<const xmlChar*>(dtdPath.toUtf8().constData()));
    xmlValidCtxtPtr context = xmlNewValidCtxt();
    const bool valid = dtd && context && xmlValidateDtd(context, static_cast<xmlDocPtr>(m_pDocument), dtd) == 1;
    if (context)
        xmlFreeValidCtxt(context);
    xmlFreeDtd(dtd);
    return valid;
}

_xmlDoc* KVXMLFile::parsedDocument()
{
    KVXmlDiagnosticsScope diagnostics;
    return ensureParsed() ? static_cast<xmlDocPtr>(m_pDocument) : nullptr;
}

_xmlDoc* KVXMLFile::parseContent(const QByteArray& content)
{
    KVXmlDiagnosticsScope diagnostics;
    bool refused = false;
    return parseGuardedContent(content, QByteArray(), 0, nullptr, refused);
}

QString KVXMLFile::getLastErrorMsg()
{
    QString message;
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

QString KVXMLFile::resourcesFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/../Resources/");
}

QString KVXMLFile::resultFileName(const QString& fileName)
{
    const QFileInfo info(fileName);
    return info.path() + QDir::separator() + info.baseName() + QStringLiteral("_result.") + info.completeSuffix();
}

bool KVXMLFile::ensureParsed()
{
    if (m_pDocument && m_parsedFileName == fileName())
        return true;
    releaseDocument();
    bool refused = false;
    m_pDocument = parseGuarded(fileName(), 0, nullptr, refused);
    m_parsedFileName = fileName();
    if (refused)
        setPendingError(KVLanguageText::ui(KVTextId::XmlImportEntityDeclared));
    return m_pDocument != nullptr;
}

void KVXMLFile::releaseDocument()
{
    xmlFreeDoc(static_cast<xmlDocPtr>(m_pDocument));
    m_pDocument = nullptr;
}

void KVXMLFile::setPendingError(const QString& message)
{
    m_pendingError = message;
    KVLogger::instance()->logError(QStringLiteral("XML exchange file: %1").arg(message));
}

void KVXmlCustomErrorHandler(void*, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    logDiagnostic(format, arguments);
    va_end(arguments);
}

void KVXsltCustomErrorHandler(void*, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    logDiagnostic(format, arguments);
    va_end(arguments);
}
