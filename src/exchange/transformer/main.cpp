// The style-sheet step of the exchange import, run by the program in a
// process of its own so that it can bound the memory a style sheet takes and
// end it at any time.
//
// Arguments: the program's process id, address-space limit in bytes,
// processor seconds, style sheet, exchange file, then the folders that may be
// read. The helper ends with the program. The result goes to
// standard output. Standard error carries one line per message, its fields
// percent-encoded and separated by blanks: "log <text>", "refused <kind>
// [<argument>]" and "error <the eleven fields of the pending library error>".

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <new>

#include <sys/resource.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QString>
#include <QStringList>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include "KVHelperLines.h"
#include "KVHelperSide.h"
#include "KVRegularFile.h"
#include "KVXmlGuard.h"

namespace {

enum ExitCode { Transformed = 0, Refused = 1, BadArguments = 2, OutOfMemory = 3, ProgramGone = 4 };

void sendLine(const QByteArrayList& fields)
{
    KVHelperSide::send(stderr, fields);
}

QByteArray encoded(const QString& text)
{
    return KVHelperLines::encoded(text);
}

QByteArray encoded(const char* text)
{
    return KVHelperLines::encoded(QByteArray(text ? text : ""));
}

void sendLog(const QString& message)
{
    sendLine({"log", encoded(message)});
}

void sendRefusal(const char* kind, const QString& argument = QString())
{
    sendLine({"refused", kind, encoded(argument)});
}

// A file refused on the way (an included sheet, say) is named rather than
// the one that named it; a library error, when one is pending, speaks for itself.
void sendReadFailure(bool declaredEntities, const QString& path)
{
    const QString refused = KVXmlGuard::refusedPath();
    const QString named = refused.isEmpty() ? path : refused;
    if (declaredEntities)
        sendRefusal("entity");
    else if (KVRegularFile::isSpecial(named))
        sendRefusal("special", named);
    else if (!refused.isEmpty() || !xmlGetLastError())
        sendRefusal("unreadable", named);
}

void sendPendingError()
{
    const xmlError* error = xmlGetLastError();
    if (!error)
        return;
    sendLine({"error", QByteArray::number(error->domain), QByteArray::number(error->code),
              QByteArray::number(int(error->level)), QByteArray::number(error->line), QByteArray::number(error->int1),
              QByteArray::number(error->int2), encoded(error->file), encoded(error->str1), encoded(error->str2),
              encoded(error->str3), encoded(error->message)});
}

void outOfMemory()
{
    // Nothing may be allocated any more: a fixed line and out.
    static const char line[] = "refused memory \n";
    ssize_t ignored = write(STDERR_FILENO, line, sizeof line - 1);
    (void)ignored;
    _exit(OutOfMemory);
}

void genericDiagnostic(void*, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    KVXmlGuard::logFormatted(format, arguments);
    va_end(arguments);
}

// The address space the bound allows. A sanitizer build has reserved
// terabytes of it for the sanitizer's bookkeeping before main: there the
// bound counts on top of what is mapped at the start (the program bounds the
// resident size through the sanitizer as well).
rlim_t addressSpaceBound(rlim_t bytes)
{
#ifdef __SANITIZE_ADDRESS__
    unsigned long long mappedPages = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm) {
        if (std::fscanf(statm, "%llu", &mappedPages) != 1)
            mappedPages = 0;
        std::fclose(statm);
    }
    return bytes + rlim_t(mappedPages) * rlim_t(sysconf(_SC_PAGESIZE));
#else
    return bytes;
#endif
}

bool setLimit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    return setrlimit(resource, &limit) == 0;
}

xsltStylesheetPtr readStyleSheet(const QString& stylePath)
{
    bool refused = false;
    xmlDocPtr styleDocument = KVXmlGuard::readablePath(stylePath.toUtf8().constData()).isEmpty()
        ? nullptr
        : KVXmlGuard::parseFile(stylePath, XML_PARSE_NOCDATA, refused);
    xsltStylesheetPtr style = styleDocument ? xsltParseStylesheetDoc(styleDocument) : nullptr;
    if (styleDocument && !style)
        xmlFreeDoc(styleDocument);
    if (!style)
        sendReadFailure(refused, stylePath);
    return style;
}

int transform(const QString& stylePath, const QString& documentPath)
{
    xsltStylesheetPtr style = readStyleSheet(stylePath);
    if (!style)
        return Refused;
    bool refused = false;
    xmlDocPtr document = KVXmlGuard::parseFile(documentPath, 0, refused);
    if (!document) {
        sendReadFailure(refused, documentPath);
        xsltFreeStylesheet(style);
        return Refused;
    }
    xsltSecurityPrefsPtr prefs = KVXmlGuard::newSecurityPrefs();
    xsltTransformContextPtr context = xsltNewTransformContext(style, document);
    xsltSetCtxtSecurityPrefs(prefs, context);
    xmlDocPtr result = xsltApplyStylesheetUser(style, document, nullptr, nullptr, nullptr, context);
    const bool transformed = result && context->state == XSLT_STATE_OK
        && xsltSaveResultToFd(STDOUT_FILENO, result, style) >= 0;
    const xmlError* error = xmlGetLastError();
    if (error && error->code == XML_ERR_NO_MEMORY)
        outOfMemory();
    if (!transformed)
        sendRefusal("noresult");
    return transformed ? Transformed : Refused;
}

}

int main(int argc, char** argv)
{
    if (argc < 6)
        return BadArguments;
    // A read that blocks would keep the processor limit from ever ending it.
    if (!KVHelperSide::endsWithTheProgram(argv[1]))
        return ProgramGone;
    if (!setLimit(RLIMIT_AS, addressSpaceBound(rlim_t(std::strtoull(argv[2], nullptr, 10))))
        || !setLimit(RLIMIT_CPU, rlim_t(std::strtoull(argv[3], nullptr, 10))))
        return BadArguments;
    // Qt throws std::bad_alloc where memory runs out, often through the
    // libraries' C frames, which ends in terminate.
    std::set_new_handler(outOfMemory);
    std::set_terminate(outOfMemory);
    QStringList folders;
    for (int index = 6; index < argc; ++index)
        folders.append(QString::fromLocal8Bit(argv[index]));
    KVXmlGuard::install(sendLog, folders);
    xmlSetStructuredErrorFunc(nullptr, KVXmlGuard::logStructuredError);
    xmlSetGenericErrorFunc(nullptr, genericDiagnostic);
    xsltSetGenericErrorFunc(nullptr, genericDiagnostic);
    const int code = transform(QDir::cleanPath(QString::fromLocal8Bit(argv[4])), QString::fromLocal8Bit(argv[5]));
    sendPendingError();
    return code;
}
