// Build-time generator of the scrambled text table and the scrambled resources.
//
//   kvtextgen texts <text key> <resource key> <output .cpp> <header folder> <texts.txt>...
//   kvtextgen resources <resource key> <output folder> <output .qrc> <qrc prefix> <file>...
//
// Outputs are only rewritten when their content changes, so an edit of one
// texts file recompiles only the code that includes its header.

#include <cstdio>

#include <QByteArray>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSet>
#include <QStringList>
#include <QTextStream>

#include "EncodedString.h"

namespace {

struct Text
{
    qint64 id = 0;
    QString name;
    QMap<QString, QString> byLanguage;
    QString origin;
};

struct TextsFile
{
    QString baseName;
    QList<Text> texts;
};

[[noreturn]] void fail(const QString& message)
{
    std::fprintf(stderr, "kvtextgen: %s\n", qPrintable(message));
    std::exit(1);
}

QString unescape(const QString& raw, const QString& where)
{
    QString result;
    result.reserve(raw.size());
    for (int i = 0; i < raw.size(); ++i) {
        const QChar c = raw.at(i);
        if (c != QLatin1Char('\\')) {
            result += c;
            continue;
        }
        if (++i == raw.size())
            fail(where + ": dangling backslash");
        switch (raw.at(i).unicode()) {
        case 'n': result += QLatin1Char('\n'); break;
        case 't': result += QLatin1Char('\t'); break;
        case '\\': result += QLatin1Char('\\'); break;
        default: fail(where + ": unknown escape \\" + raw.at(i));
        }
    }
    return result;
}

void checkLanguages(const Text& text)
{
    const QStringList languages = text.byLanguage.keys();
    const bool system = languages == QStringList{QStringLiteral("SYS")};
    const bool translated = languages == QStringList{QStringLiteral("DE"), QStringLiteral("EN"), QStringLiteral("PT")};
    if (!system && !translated)
        fail(text.origin + ": a text needs either SYS alone or all of DE, EN and PT");
}

TextsFile readTextsFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        fail("cannot read " + path);
    TextsFile result;
    result.baseName = QFileInfo(path).completeBaseName();

    static const QRegularExpression header(QStringLiteral("^\\[(\\d+)\\s+([A-Za-z_][A-Za-z0-9_]*)\\]$"));
    static const QRegularExpression entry(QStringLiteral("^(DE|EN|PT|SYS):\\s?(.*)$"));
    QString lastLanguage;
    int lineNumber = 0;
    const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
    for (const QString& rawLine : lines) {
        ++lineNumber;
        const QString where = QStringLiteral("%1:%2").arg(path).arg(lineNumber);
        const QString line = rawLine.endsWith(QLatin1Char('\r')) ? rawLine.chopped(1) : rawLine;
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (const auto match = header.match(line); match.hasMatch()) {
            Text text;
            text.id = match.captured(1).toLongLong();
            text.name = match.captured(2);
            text.origin = where;
            if (text.id <= 0 || text.id >= 10000000)
                fail(where + ": text ids lie between 1 and 9999999");
            result.texts.append(text);
            lastLanguage.clear();
            continue;
        }
        if (result.texts.isEmpty())
            fail(where + ": text line before the first [id Name] header");
        Text& current = result.texts.last();
        if (line.startsWith(QLatin1String("+ ")) || line == QLatin1String("+")) {
            if (lastLanguage.isEmpty())
                fail(where + ": continuation without a text line");
            current.byLanguage[lastLanguage] += QLatin1Char('\n') + unescape(line.mid(2), where);
            continue;
        }
        const auto match = entry.match(line);
        if (!match.hasMatch())
            fail(where + ": expected 'LANG: text', '+ continuation' or '[id Name]'");
        lastLanguage = match.captured(1);
        if (current.byLanguage.contains(lastLanguage))
            fail(where + ": language given twice");
        current.byLanguage.insert(lastLanguage, unescape(match.captured(2), where));
    }
    for (const Text& text : qAsConst(result.texts))
        checkLanguages(text);
    return result;
}

void writeIfChanged(const QString& path, const QByteArray& content)
{
    QFile existing(path);
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == content)
        return;
    existing.close();
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(content) != content.size() || !out.commit())
        fail("cannot write " + path);
}

QByteArray hexLiteral(const QByteArray& bytes)
{
    return "QByteArray::fromHex(\"" + bytes.toHex() + "\")";
}

QByteArray headerFor(const TextsFile& file)
{
    QByteArray out = "// Generated from " + file.baseName.toUtf8() + ".txt; do not edit.\n"
                     "#pragma once\n\n#include <QtGlobal>\n\nnamespace KVTextId {\n";
    for (const Text& text : file.texts)
        out += "constexpr qint64 " + text.name.toUtf8() + " = " + QByteArray::number(text.id) + ";\n";
    return out + "}\n";
}

QByteArray tableFor(const QList<TextsFile>& files, const QString& textKey, const QByteArray& resourceKey)
{
    QByteArray globals;
    QByteArray entries;
    for (const TextsFile& file : files) {
        for (const Text& text : file.texts) {
            const QByteArray global = "Text" + QByteArray::number(text.id);
            QByteArrayList forms;
            for (auto it = text.byLanguage.cbegin(); it != text.byLanguage.cend(); ++it) {
                const QString stored = EncodedString::encode(it.value(), textKey).storedForm();
                forms << "{u\"" + it.key().toLatin1() + "\", u\"" + stored.toLatin1() + "\"}";
            }
            globals += "static const ZTLanguageMap<QString, EncodedString> " + global + " = KVTextTableEntry::text({"
                       + forms.join(", ") + "});\n";
            entries += "    {" + QByteArray::number(text.id) + ", " + global + "},\n";
        }
    }
    return "// Generated text table; do not edit.\n"
           "#include \"KVTextTable.h\"\n#include \"KVTextTableEntry.h\"\n\n"
           "const QString TEXTKEY = QString::fromLatin1(" + hexLiteral(textKey.toLatin1()) + ");\n"
           "const QByteArray RESOURCEKEY = " + hexLiteral(resourceKey) + ";\n\n"
           + globals + "\nconst QMap<qint64, ZTLanguageMap<QString, EncodedString>> STRINGMAP = {\n" + entries + "};\n\n"
           "void DecodeResource(QByteArray& data)\n{\n    EncodedString::XOR_BA(data, RESOURCEKEY);\n}\n";
}

void checkUnique(const QList<TextsFile>& files)
{
    QMap<qint64, QString> ids;
    QMap<QString, QString> names;
    for (const TextsFile& file : files) {
        for (const Text& text : file.texts) {
            if (ids.contains(text.id))
                fail(text.origin + ": id already used at " + ids.value(text.id));
            if (names.contains(text.name))
                fail(text.origin + ": name already used at " + names.value(text.name));
            ids.insert(text.id, text.origin);
            names.insert(text.name, text.origin);
        }
    }
}

int generateTexts(const QStringList& args)
{
    if (args.size() < 4)
        fail("usage: texts <text key> <resource key> <output .cpp> <header folder> <texts.txt>...");
    const QString textKey = args.at(0);
    const QByteArray resourceKey = args.at(1).toLatin1();
    if (textKey.isEmpty() || resourceKey.isEmpty())
        fail("the text key and the resource key must not be empty");
    QList<TextsFile> files;
    for (const QString& path : args.mid(4))
        files.append(readTextsFile(path));
    checkUnique(files);
    for (const TextsFile& file : qAsConst(files))
        writeIfChanged(args.at(3) + "/texts/" + file.baseName + ".h", headerFor(file));
    writeIfChanged(args.at(2), tableFor(files, textKey, resourceKey));
    return 0;
}

int generateResources(const QStringList& args)
{
    if (args.size() < 4)
        fail("usage: resources <resource key> <output folder> <output .qrc> <qrc prefix> <file>...");
    const QByteArray key = args.at(0).toLatin1();
    if (key.isEmpty())
        fail("the resource key must not be empty");
    QByteArray qrc = "<RCC>\n  <qresource prefix=\"" + args.at(3).toUtf8() + "\">\n";
    for (const QString& path : args.mid(4)) {
        QFile in(path);
        if (!in.open(QIODevice::ReadOnly))
            fail("cannot read " + path);
        QByteArray data = in.readAll();
        EncodedString::XOR_BA(data, key);
        const QString name = QFileInfo(path).fileName();
        const QString scrambled = args.at(1) + "/" + name;
        writeIfChanged(scrambled, data);
        qrc += "    <file alias=\"" + name.toUtf8() + "\">" + scrambled.toUtf8() + "</file>\n";
    }
    writeIfChanged(args.at(2), qrc + "  </qresource>\n</RCC>\n");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        fail("usage: kvtextgen texts|resources ...");
    const QString mode = args.takeFirst();
    if (mode == QLatin1String("texts"))
        return generateTexts(args);
    if (mode == QLatin1String("resources"))
        return generateResources(args);
    fail("unknown mode " + mode);
}
