#include "KVCsvFileImporter.h"

#include <algorithm>

#include <QFile>
#include <QSqlDatabase>
#include <QTextCodec>
#include <QTextDocumentFragment>

#include "HTMLEntities.h"
#include "KVCategory.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDiskFull.h"
#include "KVException.h"
#include "KVFileCard.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVMultipleChoiceOption.h"
#include "KVSqlCipherDriver.h"
#include "KVTransactionScope.h"
#include "texts/exchange-csv.h"

namespace {

const QChar Quote(0x22);
const QChar LineFeed(10);
const QChar CarriageReturn(13);

QString text(qint64 id)
{
    return KVLanguageText::ui(id);
}

// Qt's default text stream codec: a UTF BOM wins, else the locale's.
QTextCodec* defaultCodec(const QByteArray& bytes)
{
    return QTextCodec::codecForUtfText(bytes, QTextCodec::codecForLocale());
}

bool hasLoneSurrogate(const QString& decoded)
{
    for (int index = 0; index < decoded.size(); ++index) {
        const QChar unit = decoded.at(index);
        if (unit.isHighSurrogate() && index + 1 < decoded.size() && decoded.at(index + 1).isLowSurrogate())
            ++index;
        else if (unit.isSurrogate())
            return true;
    }
    return false;
}

// The HTML around one card side as this Qt version writes a plain fragment,
// built once: thousands of rows share it.
const QString& htmlTemplate()
{
    static const QString Template = QTextDocumentFragment::fromPlainText(QStringLiteral("%1"))
                                        .toHtml()
                                        .remove(QLatin1Char('\n'));
    return Template;
}

}

KVCsvFileImporter::KVCsvFileImporter(QFile& file, QObject* parent)
    : QObject(parent)
    , m_file(file)
{
}

void KVCsvFileImporter::setDelimiterInCSV(const QChar& delimiter)
{
    m_delimiter = delimiter;
}

void KVCsvFileImporter::setEncodingForCSV(const QString& encoding)
{
    m_encoding = encoding;
}

void KVCsvFileImporter::setExplanationIsAttached(bool attached)
{
    m_explanationAttached = attached;
}

void KVCsvFileImporter::setFont(const QFont& font)
{
    m_font = font;
}

qint64 KVCsvFileImporter::getCurrentLine() const
{
    return m_currentLine;
}

bool KVCsvFileImporter::import(KVCategory* category, const QString& lessonName)
{
    if (!category)
        throw KVException(text(KVTextId::CsvNoTargetCategory), KVException::NoSpecificError);
    const QString content = readText();
    if (!content.contains(m_delimiter))
        throw KVException(KVException::getMessage(KVException::CsvImportFailed), KVException::CsvImportFailed);
    Rows rows = scan(content);
    KVLesson* lesson = category->createLesson(lessonName);
    storeLesson(*category, *lesson, rows);
    emit signalImportComplete(lesson, m_messages);
    return true;
}

QString KVCsvFileImporter::readText()
{
    if (!m_file.open(QIODevice::ReadOnly))
        throw KVException(text(KVTextId::CsvFileNotReadable), KVException::NoSpecificError);
    if (m_file.size() > MaximumFileSize) {
        m_file.close();
        throw KVException(text(KVTextId::CsvFileTooLarge).arg(MaximumFileSize / (1024 * 1024)),
                          KVException::NoSpecificError);
    }
    const QByteArray bytes = m_file.readAll();
    m_file.close();
    return decode(bytes);
}

QString KVCsvFileImporter::decode(const QByteArray& bytes) const
{
    QTextCodec* codec = m_encoding.isEmpty() ? nullptr : QTextCodec::codecForName(m_encoding.toLatin1());
    if (!codec)
        codec = defaultCodec(bytes);
    QTextCodec::ConverterState state;
    const QString decoded = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    if (state.invalidChars > 0 || state.remainingChars > 0 || hasLoneSurrogate(decoded)) {
        const QString name = QString::fromLatin1(codec->name());
        KVLogger::instance()->logError(QStringLiteral("KVCsvFileImporter: %1 bytes do not decode as %2.")
                                           .arg(bytes.size())
                                           .arg(name));
        throw KVException(text(KVTextId::CsvNotDecodable).arg(name), KVException::NoSpecificError);
    }
    return decoded;
}

KVCsvFileImporter::Rows KVCsvFileImporter::scan(const QString& content)
{
    Rows rows;
    QStringList columns;
    m_currentLine = 0;
    m_physicalLine = 1;
    int position = 0;
    // After a delimiter a column follows, even at the end of the text.
    bool columnFollows = !content.isEmpty();
    while (columnFollows) {
        QString column;
        ColumnEnd end = ColumnEnd::Text;
        position = position < content.size() && content.at(position) == Quote
                       ? parseColumnCSVMode1(content, position, column, end)
                       : parseColumnCSVMode2(content, position, column, end);
        columns.append(column);
        if (end == ColumnEnd::Delimiter)
            continue;
        finishRecord(columns, rows);
        columnFollows = position < content.size();
    }
    return rows;
}

int KVCsvFileImporter::parseColumnCSVMode1(const QString& content, int position, QString& column, ColumnEnd& end)
{
    const qint64 openedInLine = m_physicalLine;
    const int size = content.size();
    int index = position + 1;
    while (index < size) {
        const QChar character = content.at(index);
        if (character != Quote) {
            if (charIsLinefeed(character)
                || (charIsCarriageReturn(character) && !(index + 1 < size && charIsLinefeed(content.at(index + 1)))))
                ++m_physicalLine;
            column.append(character);
            ++index;
            continue;
        }
        if (index + 1 == size) {
            end = ColumnEnd::Text;
            return size;
        }
        const QChar next = content.at(index + 1);
        if (escapeSequenceBegins(character, next)) {
            column.append(Quote);
            index += 2;
        } else if (columnEndMode1(character, next)) {
            end = ColumnEnd::Delimiter;
            return index + 2;
        } else if (columnEnds(character, next)) {
            end = ColumnEnd::Record;
            return skipLineEnd(content, index + 1);
        } else {
            column.append(character);
            ++index;
        }
    }
    // Taking the rest of the file as one column would hide every later record.
    KVLogger::instance()->logError(
        QStringLiteral("KVCsvFileImporter: the quote opened in line %1 is never closed.").arg(openedInLine));
    throw KVException(text(KVTextId::CsvQuoteNotClosed).arg(openedInLine), KVException::NoSpecificError);
}

int KVCsvFileImporter::parseColumnCSVMode2(const QString& content, int position, QString& column, ColumnEnd& end)
{
    const int size = content.size();
    int index = position;
    while (index < size) {
        const QChar character = content.at(index);
        if (character == m_delimiter || charIsLinefeed(character) || charIsCarriageReturn(character))
            break;
        ++index;
    }
    column = content.mid(position, index - position);
    if (index == size) {
        end = ColumnEnd::Text;
        return size;
    }
    if (content.at(index) == m_delimiter) {
        end = ColumnEnd::Delimiter;
        return index + 1;
    }
    end = ColumnEnd::Record;
    return skipLineEnd(content, index);
}

int KVCsvFileImporter::skipLineEnd(const QString& content, int position)
{
    ++m_physicalLine;
    const bool crLf = position + 1 < content.size()
                      && charsMarkEndOfDataRecordMode2(content.at(position), content.at(position + 1));
    return position + (crLf ? 2 : 1);
}

void KVCsvFileImporter::finishRecord(QStringList& columns, Rows& rows)
{
    ++m_currentLine;
    const bool blank = std::all_of(columns.cbegin(), columns.cend(), [](const QString& c) { return c.isEmpty(); });
    if (!blank) {
        std::unique_ptr<KVCSVDataRow> row = parseColumnList(columns);
        if (row)
            rows.push_back(std::move(row));
    }
    columns.clear();
}

std::unique_ptr<KVCSVDataRow> KVCsvFileImporter::parseColumnList(const QStringList& columns)
{
    if (columns.size() < 2)
        return nullptr;
    auto row = std::make_unique<KVCSVDataRow>();
    row->question = columns.at(0);
    if (columns.size() < 4) {
        row->answer = columns.at(1);
        row->crib = columns.value(2);
        return row;
    }
    row->crib = columns.at(1);
    row->cardType = KVConnection::FilecardTypeMultipleChoice;
    const int right = answerCount(columns, 2, QStringLiteral(" "));
    const int wrong = answerCount(columns, 3, QStringLiteral(", "));
    int index = 4;
    addOptions(*row, columns, index, right, true);
    addOptions(*row, columns, index, wrong, false);
    return row;
}

int KVCsvFileImporter::answerCount(const QStringList& columns, int index, const QString& separator)
{
    bool isNumber = false;
    const int count = columns.at(index).toInt(&isNumber, 10);
    if (!isNumber) {
        m_messages.append(text(KVTextId::CsvAnswerCountNotANumber) + separator + columns.at(index));
        throw KVException(KVException::getMessage(KVException::CsvColumnsInvalid), KVException::CsvColumnsInvalid);
    }
    if (count > MaximumAnswerCount) {
        throw KVException(text(KVTextId::CsvTooManyAnswers).arg(m_currentLine).arg(count).arg(MaximumAnswerCount),
                          KVException::NoSpecificError);
    }
    return count;
}

void KVCsvFileImporter::addOptions(KVCSVDataRow& row, const QStringList& columns, int& index, int count,
                                   bool right) const
{
    for (int made = 0; made < count; ++made) {
        auto* option = new KVMultipleChoiceOption();
        const QString answer = columns.value(index++);
        if (m_explanationAttached) {
            option->setExplanation(fromPlainToHtml(columns.value(index++), m_font));
            option->setExplanationChanged(true);
        }
        option->setAnswer(fromPlainToHtml(answer, m_font));
        option->setTrue(right);
        row.addOption(option);
    }
}

void KVCsvFileImporter::storeLesson(KVCategory& category, KVLesson& lesson, Rows& rows)
{
    KVDatabase* database = KVDAOService::getDatabase();
    const quint64 diskFullBefore = KVSqlCipherDriver::diskFullCount();
    KVTransactionScope scope(QSqlDatabase::database(database->connectionName(), false));
    bool stored = scope.isOpen() && database->storeLesson(&lesson, category.getID(), 0);
    QList<KVFileCard*> cards;
    if (stored) {
        for (const std::unique_ptr<KVCSVDataRow>& row : rows)
            cards.append(storeIt(lesson, *row));
    }
    stored = stored && (cards.isEmpty() || database->storeFilecard(cards, lesson.getID(), false));
    rows.clear();
    if (stored && scope.commit())
        return;
    // The rollback puts back what the stores changed before the lesson goes.
    scope.rollback();
    category.getLessons().remove(&lesson);
    delete &lesson;
    KVLogger::instance()->logError(QStringLiteral("KVCsvFileImporter: storing the lesson with %1 cards failed; "
                                                  "nothing was imported.")
                                       .arg(cards.size()));
    throw KVException(KVSqlCipherDriver::diskFullCount() != diskFullBefore
                          ? KVDiskFull::message(KVDiskFull::databaseFolder(database->connectionName()))
                          : text(KVTextId::CsvStoreFailed),
                      KVException::DatabaseUpdateFailed);
}

KVFileCard* KVCsvFileImporter::storeIt(KVLesson& lesson, KVCSVDataRow& row) const
{
    const bool multipleChoice = row.cardType == KVConnection::FilecardTypeMultipleChoice;
    KVFileCard* card = lesson.createFileCard(QString(), fromPlainToHtml(row.question, m_font),
                                             multipleChoice ? QString() : fromPlainToHtml(row.answer, m_font),
                                             fromPlainToHtml(row.crib, m_font), -1);
    if (multipleChoice)
        card->setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    card->setModified(true);
    for (KVMultipleChoiceOption* option : row.takeOptions())
        card->addOption(option);
    return card;
}

QString KVCsvFileImporter::fromPlainToHtml(const QString& plain, const QFont& font)
{
    QString body = HTMLEntities::qStringToHTML(plain);
    body.replace(QLatin1String("&#xa;"), QLatin1String("<br/>"));
    QString html = htmlTemplate().arg(body);
    static const QString BodyTag = QStringLiteral("</style></head><body");
    const int bodyAt = html.indexOf(BodyTag);
    if (bodyAt >= 0) {
        html.insert(bodyAt + BodyTag.size(),
                    QStringLiteral(" style=\" font-family:'%1'; font-size:%2pt; font-weight:400; font-style:normal;\"")
                        .arg(font.family(), QString::number(font.pointSizeF(), 'g')));
    }
    html.remove(QLatin1String("<!--StartFragment-->"));
    html.remove(QLatin1String("<!--EndFragment-->"));
    return html;
}

bool KVCsvFileImporter::escapeSequenceBegins(QChar first, QChar second)
{
    return first == Quote && second == Quote;
}

bool KVCsvFileImporter::columnEndMode1(QChar first, QChar second) const
{
    return first == Quote && second == m_delimiter;
}

bool KVCsvFileImporter::columnEnds(QChar first, QChar second)
{
    return first == Quote && (charIsLinefeed(second) || charIsCarriageReturn(second));
}

bool KVCsvFileImporter::charsMarkEndOfDataRecordMode2(QChar first, QChar second)
{
    return charIsCarriageReturn(first) && charIsLinefeed(second);
}

bool KVCsvFileImporter::charIsLinefeed(QChar character)
{
    return character == LineFeed;
}

bool KVCsvFileImporter::charIsCarriageReturn(QChar character)
{
    return character == CarriageReturn;
}
