/*
 * Reads a CSV file whole, decodes it strictly and turns its records into the cards of a new lesson
 * within one database transaction. Reading and storing alternate: nextRow() moves on through
 * m_content one record at a time while storeBatch() collects and stores cards, so a malformed
 * record may turn up after earlier cards were stored. Such an exception, a failed store and a
 * cancel all lead to a rollback and the removal of the lesson. Position, line counters and
 * m_columnFollows carry the scan from one slice to the next.
 */
#include "KVCsvFileImporter.h"

#include <algorithm>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QTextCodec>
#include <QTextDocumentFragment>

#include "HTMLEntities.h"
#include "KVCategory.h"
#include "KVCssFontFamily.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDiskFull.h"
#include "KVException.h"
#include "KVFileCard.h"
#include "KVFileRefusal.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVMultipleChoiceOption.h"
#include "KVPlainText.h"
#include "KVProgressDialog.h"
#include "KVRegularFile.h"
#include "KVRollbackJournal.h"
#include "KVSqlCipherDriver.h"
#include "KVTransactionScope.h"
#include "KVWriteHold.h"
#include "texts/exchange-csv.h"

namespace {

const QChar Quote(0x22);
const QChar LineFeed(10);
const QChar CarriageReturn(13);
// Cards stored in one go.
const int BatchCards = 50;
const int DefaultSliceMilliseconds = 40;

QString text(qint64 id)
{
    return KVLanguageText::ui(id);
}

// Qt's default text stream codec: a UTF BOM wins, else the locale's.
QTextCodec* defaultCodec(const QByteArray& bytes)
{
    return QTextCodec::codecForUtfText(bytes, QTextCodec::codecForLocale());
}

// A high unit followed by a low one is skipped as a pair; a high unit at the end of the text, or a
// low one with no high before it, counts as lone.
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
    // The fragment's text is the placeholder itself, which needs no escaping in HTML, so a later
    // arg() puts the body exactly where Qt would write the text.
    static const QString Template = QTextDocumentFragment::fromPlainText(QStringLiteral("%1"))
                                        .toHtml()
                                        .remove(QLatin1Char('\n'));
    return Template;
}

}

int KVCsvFileImporter::s_sliceMilliseconds = DefaultSliceMilliseconds;

KVCsvFileImporter::KVCsvFileImporter(QFile& file, QObject* parent)
    : QObject(parent)
    , m_file(file)
{
}

// Delimiter, encoding, explanation flag and font are read while import() runs, so they have to be
// set before it.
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

// Counts finished records, blank ones included, not lines of the file: a record whose quoted
// column spans three lines adds one.
qint64 KVCsvFileImporter::getCurrentLine() const
{
    return m_currentLine;
}

// Returns false only when the user cancelled; every failure detected here is thrown. The
// completion signal goes out after the commit, with the stored lesson and the collected messages.
bool KVCsvFileImporter::import(KVCategory* category, const QString& lessonName)
{
    if (!category)
        throw KVException(text(KVTextId::CsvNoTargetCategory), KVException::NoSpecificError);
    const QString content = readText();
    // Without a single delimiter no record can have the two columns a card needs.
    if (!content.contains(m_delimiter))
        throw KVException(KVException::getMessage(KVException::CsvImportFailed), KVException::CsvImportFailed);
    startScan(content);
    // The lesson is created only after reading, decoding and the delimiter test, so their
    // exceptions leave the category as it was.
    KVLesson* lesson = category->createLesson(lessonName);
    if (storeLesson(*category, *lesson) == Outcome::Cancelled)
        return false;
    emit signalImportComplete(lesson, m_messages);
    return true;
}

QString KVCsvFileImporter::readText()
{
    QByteArray bytes;
    switch (KVRegularFile::read(m_file.fileName(), MaximumFileSize, bytes)) {
    case KVRegularFile::Read::Done:
        return decode(bytes);
    case KVRegularFile::Read::Special:
        throw KVException(KVFileRefusal::notRegular(m_file.fileName()), KVException::NoSpecificError);
    case KVRegularFile::Read::TooLarge:
        throw KVException(text(KVTextId::CsvFileTooLarge).arg(MaximumFileSize / (1024 * 1024)),
                          KVException::NoSpecificError);
    case KVRegularFile::Read::Changed:
        throw KVException(KVFileRefusal::changedWhileRead(m_file.fileName()), KVException::NoSpecificError);
    case KVRegularFile::Read::Failed:
        // Only a plain read failure leaves the switch and reaches the general message below.
        break;
    }
    throw KVException(text(KVTextId::CsvFileNotReadable), KVException::NoSpecificError);
}

QString KVCsvFileImporter::decode(const QByteArray& bytes) const
{
    // An empty encoding and a name Qt has no codec for both lead to the default codec.
    QTextCodec* codec = m_encoding.isEmpty() ? nullptr : QTextCodec::codecForName(m_encoding.toLatin1());
    if (!codec)
        codec = defaultCodec(bytes);
    QTextCodec::ConverterState state;
    const QString decoded = codec->toUnicode(bytes.constData(), bytes.size(), &state);
    // A multi-byte character cut off at the end of the file shows in remainingChars, not in
    // invalidChars, so both are tested. Refusing here keeps replacement characters from reaching
    // the cards.
    if (state.invalidChars > 0 || state.remainingChars > 0 || hasLoneSurrogate(decoded)) {
        const QString name = QString::fromLatin1(codec->name());
        KVLogger::instance()->logError(QStringLiteral("KVCsvFileImporter: %1 bytes do not decode as %2.")
                                           .arg(bytes.size())
                                           .arg(name));
        throw KVException(text(KVTextId::CsvNotDecodable).arg(name), KVException::NoSpecificError);
    }
    return decoded;
}

void KVCsvFileImporter::startScan(const QString& content)
{
    m_content = content;
    m_position = 0;
    // m_currentLine counts records and m_physicalLine lines of the file. They drift apart as soon
    // as a quoted column contains a line break.
    m_currentLine = 0;
    m_physicalLine = 1;
    // After a delimiter a column follows, even at the end of the text.
    m_columnFollows = !content.isEmpty();
}

// The next record that makes a card, or null at the end of the text.
std::unique_ptr<KVCSVDataRow> KVCsvFileImporter::nextRow()
{
    QStringList columns;
    while (m_columnFollows) {
        QString column;
        ColumnEnd end = ColumnEnd::Text;
        // A quote opens a quoted column only as its very first character; anywhere later it is
        // ordinary text.
        m_position = m_position < m_content.size() && m_content.at(m_position) == Quote
                         ? parseColumnCSVMode1(m_content, m_position, column, end)
                         : parseColumnCSVMode2(m_content, m_position, column, end);
        columns.append(column);
        // m_columnFollows stays true here: with ";" as delimiter, a text ending in "a;" still
        // yields a second, empty column, read with the position at the end of the text.
        if (end == ColumnEnd::Delimiter)
            continue;
        // After a line end a new record begins only if characters remain, so a final line break
        // adds no empty record.
        m_columnFollows = m_position < m_content.size();
        // Blank records and those with a single column give null, and the loop goes on with the
        // next one.
        if (std::unique_ptr<KVCSVDataRow> row = finishRecord(columns))
            return row;
    }
    return nullptr;
}

int KVCsvFileImporter::scannedThousandths() const
{
    // The product is formed in 64 bits, since a position above 2147483 times 1000 would overflow
    // an int. An empty text counts as fully scanned.
    return m_content.isEmpty() ? 1000 : int(qint64(m_position) * 1000 / m_content.size());
}

// Reads a quoted column whose opening quote is at position, returns where the scan goes on and
// reports in end what closed the column. With ";" as delimiter, "a""b";c gives the column a"b and
// the position of c. Delimiters and line breaks between the quotes are part of the column.
int KVCsvFileImporter::parseColumnCSVMode1(const QString& content, int position, QString& column, ColumnEnd& end)
{
    const qint64 openedInLine = m_physicalLine;
    const int size = content.size();
    int index = position + 1;
    while (index < size) {
        const QChar character = content.at(index);
        if (character != Quote) {
            // In a CR LF pair only the LF is counted, so a line break raises the line number once.
            if (charIsLinefeed(character)
                || (charIsCarriageReturn(character) && !(index + 1 < size && charIsLinefeed(content.at(index + 1)))))
                ++m_physicalLine;
            column.append(character);
            ++index;
            continue;
        }
        // A quote that is the last character of the text closes the column; it has to be handled
        // before the next character is looked at.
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
            // A single quote followed by anything else is kept as text and the column stays open:
            // "a"b" gives a"b.
            column.append(character);
            ++index;
        }
    }
    // Taking the rest of the file as one column would hide every later record.
    KVLogger::instance()->logError(
        QStringLiteral("KVCsvFileImporter: the quote opened in line %1 is never closed.").arg(openedInLine));
    throw KVException(text(KVTextId::CsvQuoteNotClosed).arg(openedInLine), KVException::NoSpecificError);
}

// Reads an unquoted column up to the next delimiter, CR, LF or the end of the text. Its characters
// are taken as they stand, quotes included.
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
    // The index still points at the line break itself, which skipLineEnd() passes.
    end = ColumnEnd::Record;
    return skipLineEnd(content, index);
}

// Expects position at a CR or LF and passes one line break. Taking CR LF as two breaks would
// insert a blank record and count the line twice.
int KVCsvFileImporter::skipLineEnd(const QString& content, int position)
{
    ++m_physicalLine;
    const bool crLf = position + 1 < content.size()
                      && charsMarkEndOfDataRecordMode2(content.at(position), content.at(position + 1));
    return position + (crLf ? 2 : 1);
}

std::unique_ptr<KVCSVDataRow> KVCsvFileImporter::finishRecord(QStringList& columns)
{
    // Blank and too short records are counted as well, so the number in the message about too many
    // answers includes them.
    ++m_currentLine;
    const bool blank = std::all_of(columns.cbegin(), columns.cend(), [](const QString& c) { return c.isEmpty(); });
    std::unique_ptr<KVCSVDataRow> row = blank ? nullptr : parseColumnList(columns);
    // nextRow() goes on with the same list, so the next record must find it empty.
    columns.clear();
    return row;
}

// Two or three columns are question, answer and an optional crib. Four or more make a multiple
// choice card: question, crib, number of right answers, number of wrong answers, then the answers.
// Q;C;1;2;A;B;D gives the right option A and the wrong options B and D.
std::unique_ptr<KVCSVDataRow> KVCsvFileImporter::parseColumnList(const QStringList& columns)
{
    if (columns.size() < 2)
        return nullptr;
    auto row = std::make_unique<KVCSVDataRow>();
    row->question = columns.at(0);
    if (columns.size() < 4) {
        row->answer = columns.at(1);
        // value() gives an empty string when the third column is absent.
        row->crib = columns.value(2);
        return row;
    }
    row->crib = columns.at(1);
    row->cardType = KVConnection::FilecardTypeMultipleChoice;
    const int right = answerCount(columns, 2, QStringLiteral(" "));
    const int wrong = answerCount(columns, 3, QStringLiteral(", "));
    // The index is passed on by reference, so the wrong answers start where the right ones ended.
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
    // The number comes from the file and alone decides how many options are made, whether or not
    // the columns exist; the limit keeps a huge number from filling the memory. Zero or less makes
    // none.
    if (count > MaximumAnswerCount) {
        throw KVException(text(KVTextId::CsvTooManyAnswers).arg(m_currentLine).arg(count).arg(MaximumAnswerCount),
                          KVException::NoSpecificError);
    }
    return count;
}

// With explanations attached, each option takes two columns, the answer and then its explanation:
// one right and one wrong option read columns 4 and 5, then 6 and 7. Columns missing at the end of
// the record are read as empty strings.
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
        // From here on the row owns the option until storeIt() takes it.
        row.addOption(option);
    }
}

// Stores the lesson and its cards, or nothing. It returns Stored after a successful commit and
// Cancelled after a cancel; otherwise it throws. In all cases but Stored the lesson is deleted, so
// the caller must not touch its reference again.
KVCsvFileImporter::Outcome KVCsvFileImporter::storeLesson(KVCategory& category, KVLesson& lesson)
{
    KVDatabase* database = KVDAOService::getDatabase();
    // A changed count at the end tells a full disk from other store failures.
    const quint64 diskFullBefore = KVSqlCipherDriver::diskFullCount();
    // Declared before the scope, it outlives the scope's destructor.
    const KVRollbackJournal journal(database->connectionName());
    KVTransactionScope scope(QSqlDatabase::database(database->connectionName(), false));
    m_storedCards = 0;
    // Without an open transaction nothing is written at all.
    m_storeFailed = !scope.isOpen() || !database->storeLesson(&lesson, category.getID(), 0);
    bool cancelled = false;
    try {
        cancelled = !m_storeFailed && !storeCardsInSlices(lesson, scope);
    } catch (...) {
        // Malformed later records arrive here, after earlier batches were written. They are undone
        // before the exception goes on to the caller.
        scope.rollback();
        throwAway(category, lesson);
        throw;
    }
    // A failed commit falls through to the same rollback as a failed store.
    if (!cancelled && !m_storeFailed && scope.commit()) {
        m_content.clear();
        return Outcome::Stored;
    }
    // The rollback puts back what the stores changed before the lesson goes.
    scope.rollback();
    throwAway(category, lesson);
    if (cancelled) {
        KVLogger::instance()->logInformation(QStringLiteral("KVCsvFileImporter: the import was cancelled after %1 cards; "
                                                     "nothing was imported.")
                                          .arg(m_storedCards));
        return Outcome::Cancelled;
    }
    KVLogger::instance()->logError(QStringLiteral("KVCsvFileImporter: storing the lesson failed after %1 cards; "
                                                  "nothing was imported.")
                                       .arg(m_storedCards));
    throw KVException(KVSqlCipherDriver::diskFullCount() != diskFullBefore
                          ? KVDiskFull::message(KVDiskFull::databaseFolder(database->connectionName()))
                          : text(KVTextId::CsvStoreFailed),
                      KVException::DatabaseUpdateFailed);
}

// False when the user cancelled. The window's events run between the slices
// while the import's transaction is open: no other writer may join it.
bool KVCsvFileImporter::storeCardsInSlices(KVLesson& lesson, KVTransactionScope& import)
{
    KVProgressDialog progress(text(KVTextId::CsvProgressTitle), text(KVTextId::CsvProgressText),
                              text(KVTextId::CsvProgressCancel), QApplication::activeWindow());
    KVWriteHold hold(QSqlDatabase::database(KVDAOService::getDatabase()->connectionName(), false));
    // The first function does one slice of work and returns true when finished; the second gives
    // the progress in thousandths of the text.
    return progress.runInSlices(
        [this, &lesson, &import, &hold]() { return hold.step([&]() { return storeSlice(lesson, import); }); },
        [this]() { return scannedThousandths(); });
}

// At least one batch, then batch after batch until the slice's time is up;
// true once the text ended or a store failed.
bool KVCsvFileImporter::storeSlice(KVLesson& lesson, KVTransactionScope& import)
{
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    do
        done = storeBatch(lesson, import);
    while (!done && clock.elapsed() < s_sliceMilliseconds);
    return done;
}

// The value is static and so applies to every importer.
void KVCsvFileImporter::setSliceMilliseconds(int milliseconds)
{
    s_sliceMilliseconds = milliseconds;
}

int KVCsvFileImporter::defaultSliceMilliseconds()
{
    return DefaultSliceMilliseconds;
}

// Reads and stores up to 50 cards. True means there is nothing more to do, either because the text
// ended or because the store failed; m_storeFailed tells the two apart.
bool KVCsvFileImporter::storeBatch(KVLesson& lesson, KVTransactionScope& import)
{
    QList<KVFileCard*> cards;
    QVector<KVCardPlainTexts> plainTexts;
    while (cards.size() < BatchCards) {
        const std::unique_ptr<KVCSVDataRow> row = nextRow();
        if (!row)
            break;
        cards.append(storeIt(lesson, *row));
        // storeIt() has already moved the options to the card, so their plain texts are read from
        // there, while the cells still come from the row.
        plainTexts.append(plainTextsOf(*row, *cards.last()));
    }
    // Happens when the rest of the text held no record that makes a card.
    if (cards.isEmpty())
        return true;
    // The batch joins the import's transaction: a savepoint of its own would
    // copy every page the batch touches aside, though a failure throws the
    // whole import away.
    if (!KVDAOService::getDatabase()->storeNewFilecards(cards, plainTexts, lesson.getID(), false)) {
        m_storeFailed = true;
        return true;
    }
    // A rollback of the import throws the lesson away with every card: what
    // the import's level remembered needs no restoring, and the batch's cards
    // leave memory now.
    import.forgetRemembered();
    m_storedCards += cards.size();
    // The pointers in the local list must not be used after this.
    lesson.getFileCards().deleteAll();
    // When the text ended within this batch, a further empty round is spared.
    return !m_columnFollows;
}

void KVCsvFileImporter::throwAway(KVCategory& category, KVLesson& lesson)
{
    m_content.clear();
    // The lesson leaves the category's list before it is deleted, so the list never holds a
    // pointer to a deleted lesson.
    category.getLessons().remove(&lesson);
    delete &lesson;
}

// Makes a card in the lesson out of one row. The row is changed by this: its options move to the
// card. The answer side of a multiple choice card stays empty, as the options carry the answers.
KVFileCard* KVCsvFileImporter::storeIt(KVLesson& lesson, KVCSVDataRow& row) const
{
    const bool multipleChoice = row.cardType == KVConnection::FilecardTypeMultipleChoice;
    KVFileCard* card = lesson.createFileCard(QString(), fromPlainToHtml(row.question, m_font),
                                             multipleChoice ? QString() : fromPlainToHtml(row.answer, m_font),
                                             fromPlainToHtml(row.crib, m_font), -1);
    // The lesson holds only the batch in memory; its count covers every card made.
    card->setOrderId(lesson.getFilecardCount() - 1);
    if (multipleChoice)
        card->setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    card->setModified(true);
    // takeOptions() runs once, before the first pass, so the row's destructor no longer deletes
    // what the card now holds.
    for (KVMultipleChoiceOption* option : row.takeOptions())
        card->addOption(option);
    return card;
}

// The cells are the plain texts of the sides made of them, unless the
// document reads a side back otherwise; the options are read back.
KVCardPlainTexts KVCsvFileImporter::plainTextsOf(const KVCSVDataRow& row, const KVFileCard& card)
{
    const bool multipleChoice = row.cardType == KVConnection::FilecardTypeMultipleChoice;
    return KVCardPlainTexts(KVPlainText::fromPlainFragment(row.question, card.getQuestion()),
                            multipleChoice ? card.getPlainTextAnswer()
                                           : KVPlainText::fromPlainFragment(row.answer, card.getAnswer()),
                            KVPlainText::fromPlainFragment(row.crib, card.getCrib()),
                            KVCardPlainTexts::ofOptions(card.getOptions_const()));
}

QString KVCsvFileImporter::fromPlainToHtml(const QString& plain, const QFont& font)
{
    QString body = HTMLEntities::qStringToHTML(plain);
    // The break tag goes in after the escaping, which would otherwise turn it into visible text.
    // Only real line feeds match, because an ampersand typed in a cell has itself become a
    // reference.
    body.replace(QLatin1String("&#xa;"), QLatin1String("<br/>"));
    // The body serves as the separator between the pieces and so lands where the NUL stood.
    return htmlAroundBody(font).join(body);
}

// The side's HTML in the pieces between which the body goes, made once for
// a font: every row of a file shares it. The escaped body holds no markup,
// so it takes no part in the steps; a NUL, which a quoted font family
// escapes too, stands in for it.
const QStringList& KVCsvFileImporter::htmlAroundBody(const QFont& font)
{
    static QString madeForFamily;
    static qreal madeForSize = -1;
    static QStringList pieces;
    // Family and size are all that sideHtml() takes from a font, so other differences need no new
    // pieces. Only the latest font is kept.
    if (pieces.isEmpty() || font.family() != madeForFamily || font.pointSizeF() != madeForSize) {
        madeForFamily = font.family();
        madeForSize = font.pointSizeF();
        pieces = sideHtml(QString(QChar(0)), font).split(QChar(0));
    }
    return pieces;
}

QString KVCsvFileImporter::sideHtml(const QString& body, const QFont& font)
{
    QString html = htmlTemplate().arg(body);
    static const QString BodyTag = QStringLiteral("</style></head><body");
    // If the template has no such tag, the side is written without the font.
    const int bodyAt = html.indexOf(BodyTag);
    if (bodyAt >= 0) {
        // One arg() call fills in both values, so a "%2" inside a family name is not replaced by
        // the size.
        html.insert(bodyAt + BodyTag.size(),
                    QStringLiteral(" style=\" font-family:%1; font-size:%2pt; font-weight:400; font-style:normal;\"")
                        .arg(KVCssFontFamily::quoted(font.family()), QString::number(font.pointSizeF(), 'g')));
    }
    html.remove(QLatin1String("<!--StartFragment-->"));
    html.remove(QLatin1String("<!--EndFragment-->"));
    return html;
}

bool KVCsvFileImporter::escapeSequenceBegins(QChar first, QChar second)
{
    return first == Quote && second == Quote;
}

// Depends on the chosen delimiter, unlike the other tests for column and record ends.
bool KVCsvFileImporter::columnEndMode1(QChar first, QChar second) const
{
    return first == Quote && second == m_delimiter;
}

bool KVCsvFileImporter::columnEnds(QChar first, QChar second)
{
    // A CR alone ends the record as well, just as it does after an unquoted column.
    return first == Quote && (charIsLinefeed(second) || charIsCarriageReturn(second));
}

bool KVCsvFileImporter::charsMarkEndOfDataRecordMode2(QChar first, QChar second)
{
    // Only this order makes a pair; LF followed by CR counts as two line breaks.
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
