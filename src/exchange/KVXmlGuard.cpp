/*
 * Parses XML with libxml2 under fixed limits and decides which further files libxml2 and libxslt
 * may load. install has to come first, because it hooks the loaders and sets the sink and the
 * folders. Files and byte arrays then go through parsers made by newGuardedParser, whose callbacks
 * stop at entity declarations and bound the nesting. References to other files are checked by
 * readablePath, and the first one refused is kept for refusedPath. Sink, folders and refused path
 * are plain statics shared by the whole process.
 */
#include "KVXmlGuard.h"

#include <cstdio>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/parserInternals.h>
#include <libxml/xmlerror.h>
#include <libxslt/documents.h>
#include <libxslt/security.h>
#include <libxslt/xsltInternals.h>

#include "KVRegularFile.h"

namespace {

// Both parse paths OR these into the caller's extra options, so a caller can add options but not
// drop these.
const int SafeParseOptions = XML_PARSE_NONET | XML_PARSE_HUGE;
const int DiagnosticBufferBytes = 2000;

QStringList s_readableFolders;
KVXmlGuard::LogSink s_sink = nullptr;
QString s_refusedPath;
xmlExternalEntityLoader s_defaultEntityLoader = nullptr;

QString canonicalFolder(const QString& folder)
{
    // A folder that does not exist has an empty canonical path. The added slash keeps /data/in
    // from also matching /data/input/a.xml in readablePath's prefix test.
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return canonical.isEmpty() ? QString() : canonical + QLatin1Char('/');
}

QString localPath(const char* url)
{
    // A file: URL becomes a local path, other text holding :// becomes empty, and the rest counts
    // as a path already.
    const QString text = QString::fromUtf8(url);
    if (text.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return QUrl(text).toLocalFile();
    return text.contains(QLatin1String("://")) ? QString() : text;
}

// The first refusal is the one the user is told of.
void rememberRefusal(const QString& path)
{
    if (s_refusedPath.isEmpty())
        s_refusedPath = path;
}

xmlParserInputPtr guardedEntityLoader(const char* url, const char* id, xmlParserCtxtPtr context)
{
    const QString path = url ? KVXmlGuard::readablePath(url) : QString();
    if (path.isEmpty()) {
        if (s_sink)
            s_sink(QStringLiteral("XML: refused to load %1").arg(QString::fromUtf8(url)));
        rememberRefusal(localPath(url));
        return nullptr;
    }
    // The default loader gets the canonical path that readablePath checked, not the reference as
    // it was written.
    return s_defaultEntityLoader(path.toUtf8().constData(), id, context);
}

// The flag behind _private lets the caller tell a refused document from a malformed one, since
// both end without a tree.
void refuseEntityDeclaration(void* context, const xmlChar*, int, const xmlChar*, const xmlChar*, xmlChar*)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    *static_cast<bool*>(parser->_private) = true;
    xmlStopParser(parser);
}

// XML_PARSE_HUGE lifts the library's bound on nesting too. Once an element
// stands at that depth the option is taken back, so that the library refuses
// a deeper one as it does without it; the parse of the rest is bounded so.
void boundNesting(void* context, const xmlChar* name, const xmlChar* prefix, const xmlChar* uri, int namespaceCount,
                  const xmlChar** namespaces, int attributeCount, int defaultedCount, const xmlChar** attributes)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    if (unsigned(parser->nameNr) >= xmlParserMaxDepth)
        parser->options &= ~XML_PARSE_HUGE;
    // Replacing the callback takes the library's own handler out of the chain, so it is called
    // here to build the element's tree node.
    xmlSAX2StartElementNs(context, name, prefix, uri, namespaceCount, namespaces, attributeCount, defaultedCount,
                          attributes);
}

// Style sheet imports and document() reads: the same parse, only where reading is allowed.
xmlDocPtr guardedDocumentLoader(const xmlChar* uri, xmlDictPtr dictionary, int, void*, xsltLoadType)
{
    const QString path = KVXmlGuard::readablePath(reinterpret_cast<const char*>(uri));
    if (path.isEmpty()) {
        const char* named = reinterpret_cast<const char*>(uri);
        if (s_sink)
            s_sink(QStringLiteral("XSLT: refused to read %1").arg(QString::fromUtf8(named)));
        rememberRefusal(localPath(named));
        return nullptr;
    }
    // The loader can only return a document, so libxslt sees null for a refused one and for an
    // unreadable one alike. XML_PARSE_NOCDATA turns CDATA sections into ordinary text nodes.
    bool refused = false;
    return KVXmlGuard::parseFile(path, XML_PARSE_NOCDATA, refused, dictionary);
}

int checkRead(xsltSecurityPrefsPtr, xsltTransformContextPtr, const char* value)
{
    // libxslt takes 1 as allowed and 0 as forbidden.
    return KVXmlGuard::readablePath(value).isEmpty() ? 0 : 1;
}

xmlParserCtxtPtr newGuardedParser(xmlDictPtr dictionary, bool& refused)
{
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    if (!parser)
        return nullptr;
    // The parser's own dictionary is released before the shared one takes its place. The added
    // reference is the one xmlFreeParserCtxt drops later.
    if (dictionary) {
        xmlDictFree(parser->dict);
        parser->dict = dictionary;
        xmlDictReference(dictionary);
    }
    parser->sax->entityDecl = refuseEntityDeclaration;
    parser->sax->startElementNs = boundNesting;
    // Only the address is stored, so the caller's bool must outlive the parser.
    parser->_private = &refused;
    return parser;
}

// A file as the parser pulls it, never more than one byte past its size at
// opening, which is enough to know that it grew.
struct PulledFile
{
    QFile file;
    qint64 sizeAtOpening = 0;
    qint64 pulled = 0;
};

int pullPiece(void* context, char* buffer, int length)
{
    auto* source = static_cast<PulledFile*>(context);
    // With 100 bytes at opening and a 4,000-byte buffer the first call asks for 101. An unchanged
    // file gives 100; a grown one gives 101, after which wanted is 0 and the parser sees the end
    // of input.
    const qint64 wanted = qMin<qint64>(length, source->sizeAtOpening + 1 - source->pulled);
    if (wanted <= 0)
        return 0;
    const qint64 got = source->file.read(buffer, wanted);
    if (got < 0)
        return -1;
    source->pulled += got;
    return int(got);
}

// What the parser left unread counts as well: a file cut short or grown
// while it was read is not the file that was chosen.
KVRegularFile::Read finishPulling(PulledFile& source)
{
    char rest[64 * 1024];
    // For a 100-byte file the parser read to its end, this asks for one byte more: none leaves 100
    // and Done, one makes 101 and Changed. A file that ends at 90 is Changed too.
    while (source.pulled <= source.sizeAtOpening && source.file.error() == QFileDevice::NoError) {
        const qint64 got = source.file.read(rest, qMin<qint64>(sizeof rest, source.sizeAtOpening + 1 - source.pulled));
        if (got <= 0)
            break;
        source.pulled += got;
    }
    if (source.file.error() != QFileDevice::NoError)
        return KVRegularFile::Read::Failed;
    return source.pulled == source.sizeAtOpening ? KVRegularFile::Read::Done : KVRegularFile::Read::Changed;
}

void cleanUpLibraries()
{
    // libxslt is built on libxml2, so its globals go first, while libxml2 is still up.
    xsltCleanupGlobals();
    xmlCleanupParser();
}

}

void KVXmlGuard::install(LogSink sink, const QStringList& readableFolders)
{
    s_sink = sink;
    s_readableFolders = readableFolders;
    s_refusedPath.clear();
    static bool installed = false;
    // Later calls replace sink, folders and refused path but must not hook again:
    // s_defaultEntityLoader would then be guardedEntityLoader itself, which would call itself
    // without end.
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

QString KVXmlGuard::readablePath(const char* url)
{
    const QString path = localPath(url);
    // Links and .. are resolved before the folder test, so /in/../other/x is compared as /other/x.
    // A missing file gives an empty path.
    const QString canonical = path.isEmpty() ? QString() : QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty() || KVRegularFile::kindOf(canonical) != KVRegularFile::Kind::Regular)
        return QString();
    // Folders are resolved on each call, so one created after install counts from then on. With an
    // empty list nothing is readable.
    for (const QString& folder : qAsConst(s_readableFolders)) {
        const QString allowed = canonicalFolder(folder);
        if (!allowed.isEmpty() && canonical.startsWith(allowed))
            return canonical;
    }
    return QString();
}

xmlDocPtr KVXmlGuard::parseFile(const QString& path, int extraOptions, bool& refused, xmlDictPtr dictionary)
{
    KVRegularFile::Read read = KVRegularFile::Read::Done;
    xmlDocPtr document = parseRegularFile(path, extraOptions, dictionary, refused, read);
    // Only a special file is remembered here; a read that failed or a file that changed just gives
    // null.
    if (read == KVRegularFile::Read::Special)
        rememberRefusal(path);
    return document;
}

xmlDocPtr KVXmlGuard::parseRegularFile(const QString& path, int extraOptions, xmlDictPtr dictionary, bool& refused,
                                       KVRegularFile::Read& read)
{
    refused = false;
    PulledFile source;
    read = KVRegularFile::open(path, MaximumDocumentBytes, source.file);
    if (read != KVRegularFile::Read::Done)
        return nullptr;
    source.sizeAtOpening = source.file.size();
    xmlParserCtxtPtr parser = newGuardedParser(dictionary, refused);
    if (!parser)
        return nullptr;
    // The absolute path becomes the document's base URL, against which relative references in it
    // are resolved.
    const QByteArray url = QFileInfo(path).absoluteFilePath().toUtf8();
    // No close callback is given, so the file stays open and finishPulling can go on where the
    // parser stopped.
    xmlDocPtr document = xmlCtxtReadIO(parser, pullPiece, nullptr, &source, url.constData(), nullptr,
                                       SafeParseOptions | extraOptions);
    xmlFreeParserCtxt(parser);
    read = finishPulling(source);
    // A tree may exist although the file turned out changed afterwards. Nothing else holds it, so
    // it is freed before null is returned; a tree that is returned belongs to the caller.
    if ((refused || read != KVRegularFile::Read::Done) && document) {
        xmlFreeDoc(document);
        document = nullptr;
    }
    return document;
}

QString KVXmlGuard::refusedPath()
{
    return s_refusedPath;
}


xmlDocPtr KVXmlGuard::parseContent(const QByteArray& bytes, const QByteArray& url, int extraOptions,
                                   xmlDictPtr dictionary, bool& refused)
{
    refused = false;
    // A document of exactly the maximum still passes. A larger one gives null with refused left
    // false.
    if (bytes.size() > MaximumDocumentBytes) {
        log(QStringLiteral("XML: a document of %1 bytes is not parsed").arg(bytes.size()));
        return nullptr;
    }
    xmlParserCtxtPtr parser = newGuardedParser(dictionary, refused);
    if (!parser)
        return nullptr;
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

xsltSecurityPrefsPtr KVXmlGuard::newSecurityPrefs()
{
    // The caller owns the result, and it takes effect only once set on a transform context or as
    // libxslt's default.
    xsltSecurityPrefsPtr prefs = xsltNewSecurityPrefs();
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_FILE, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_CREATE_DIRECTORY, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_WRITE_NETWORK, xsltSecurityForbid);
    xsltSetSecurityPrefs(prefs, XSLT_SECPREF_READ_FILE, checkRead);
    return prefs;
}

void KVXmlGuard::logStructuredError(void*, xmlErrorPtr error)
{
    // Names, codes and lines only: the library's context line quotes the document.
    const QString message = QString::fromUtf8(error->message ? error->message : "").trimmed();
    log(QStringLiteral("XML library (domain %1, code %2, line %3): %4")
            .arg(error->domain)
            .arg(error->code)
            .arg(error->line)
            .arg(message.left(DiagnosticBufferBytes - 1)));
}

void KVXmlGuard::logFormatted(const char* format, va_list arguments)
{
    char buffer[DiagnosticBufferBytes];
    // One of the 2,000 bytes goes to the terminating zero, so longer text is cut instead of
    // overrunning the buffer.
    vsnprintf(buffer, sizeof buffer, format, arguments);
    log(QString::fromUtf8(buffer));
}

void KVXmlGuard::log(const QString& message)
{
    // Without a sink, as before install, messages are dropped.
    if (s_sink)
        s_sink(message);
}
