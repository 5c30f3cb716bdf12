/*
 * Turns server replies into records and single values, and records into request bodies. List and
 * single readers share one frame: it parses the body, makes a record for each element, lets an
 * evaluate method fill it and keeps or deletes it by the answer. Long lists go through slices
 * parsed on the thread pool, with a whole parse as the fallback, while card sides are converted
 * ahead of the cards that use them. The parse methods fill missing fields with defaults; the read
 * methods for accounts and ids check strictly and leave their outputs alone on failure.
 */
#include "KVJsonParser.h"

#include <algorithm>
#include <any>
#include <cmath>
#include <utility>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonParseError>
#include <QJsonValue>
#include <QThread>

#include "KVAnswerInputItem.h"
#include "KVCardSideForm.h"
#include "KVCategory.h"
#include "KVConfig.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVHtmlProcessor.h"
#include "KVJsonArraySlices.h"
#include "KVJsonFields.h"
#include "KVJsonObjectWriter.h"
#include "KVLearnSelection.h"
#include "KVLearningHistory.h"
#include "KVLearningMethod.h"
#include "KVLesson.h"
#include "KVLogger.h"
#include "KVMapping.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"
#include "KVPreparedConversions.h"

// Null until the first getInstance call.
KVJsonParser* KVJsonParser::m_pInstance = nullptr;

namespace {

// Progress is signalled when the number of elements left is a multiple of this, not for each
// record.
const int ProgressStep = 20;

// Starts with a blank because the name of the value that could not be read is put in front of it.
const char* const UnreadableEncryptionHint =
    " vom Server konnte nicht geparst werden, da entweder im Client die Verschluesselung an und im Server aus "
    "ist oder umgekehrt. Keine weitere Kommunikation moeglich.";

// User data, notes, devices and news have no case here and get the empty string; logError then
// leaves out the line that names the type.
QString objectTypeName(KVConnection::KVObjectType type)
{
    switch (type) {
    case KVConnection::KVObjectTypeCategory:
        return QStringLiteral("Category");
    case KVConnection::KVObjectTypeLesson:
        return QStringLiteral("Lesson");
    case KVConnection::KVObjectTypeFilecard:
        return QStringLiteral("Filecard");
    case KVConnection::KVObjectTypeMedia:
        return QStringLiteral("Media");
    case KVConnection::KVObjectTypeLearnselection:
        return QStringLiteral("Learnselection");
    case KVConnection::KVObjectTypeLearningHistory:
        return QStringLiteral("Learnhistory");
    case KVConnection::KVObjectTypeFilecardStatistic:
        return QStringLiteral("FilecardStatistics");
    case KVConnection::KVObjectTypeFilecardLearningMethod:
        return QStringLiteral("FilecardLearningMethod");
    case KVConnection::KVObjectTypeConfig:
        return QStringLiteral("Config");
    case KVConnection::KVObjectTypeLegalDocument:
        return QStringLiteral("LegalDocumentType");
    case KVConnection::KVObjectTypeAnswerStatistics:
        return QStringLiteral("AnswerStatistics");
    case KVConnection::KVObjectTypeUnknown:
        return QStringLiteral("Unknown.");
    default:
        return QString();
    }
}

// Only the size goes to the log, never the content: replies read here can carry a password or a
// token.
QString bodyLengthText(const QByteArray& json)
{
    return QStringLiteral("Reply body of %1 bytes").arg(json.size());
}

// A JSON number that is a whole number from 1 up to where doubles stop
// being exact.
bool readPositiveWholeNumber(const QJsonValue& value, qint64& number)
{
    // This is 2 to the power of 53. Above it neighbouring whole numbers share one double, so an id
    // could turn into another one unnoticed.
    const double largestExact = 9007199254740992.0;
    if (!value.isDouble())
        return false;
    const double read = value.toDouble();
    // Written as a negated range so that a NaN, which fails both comparisons, is refused too. The
    // floor comparison refuses fractions: 7 passes, 7.5 does not.
    if (!(read >= 1 && read <= largestExact) || std::floor(read) != read)
        return false;
    number = qint64(read);
    return true;
}

// A text that goes into a path, a parameter or a key: letters, digits, "-"
// and "_" only.
bool readPlainText(const QJsonValue& value, QString& text)
{
    const QString read = value.toString();
    // The limit of 128 is needed beside isLetterOrNumber, which alone accepts letters and digits
    // of all scripts. An empty text is refused first, since all_of is true for an empty range.
    const bool plain = !read.isEmpty() && std::all_of(read.constBegin(), read.constEnd(), [](QChar character) {
        return (character.unicode() < 128 && character.isLetterOrNumber()) || character == QLatin1Char('-')
               || character == QLatin1Char('_');
    });
    if (!value.isString() || !plain)
        return false;
    text = read;
    return true;
}

// The id goes into the path of every later request.
bool readIdValue(const QJsonValue& value, QString& id)
{
    // Accepts the number 42 as "42" and the text "ab-1" as it is. A number that fails the first
    // check, such as 0, -3 or 1.5, also fails the second one, which takes strings only.
    qint64 number = 0;
    if (!readPositiveWholeNumber(value, number))
        return readPlainText(value, id);
    id = QString::number(number);
    return true;
}

// User names are e-mail addresses: one "@" between a local part and a domain
// of at least two dotted labels, with no blank, control character or
// character that marks up a document or a list.
bool isEmailAddress(const QString& text)
{
    const QString refused = QStringLiteral("<>()[]{}\\,;:\"/");
    const bool clean = std::none_of(text.constBegin(), text.constEnd(), [&refused](QChar character) {
        // The replacement character stands where fromUtf8 met bytes that are no UTF-8, so a name
        // from a damaged or binary body is refused here.
        return character.isSpace() || character.category() == QChar::Other_Control
               || character == QChar::ReplacementCharacter || refused.contains(character);
    });
    const int at = text.indexOf(QLatin1Char('@'));
    // An index below 1 covers both a missing "@" (-1) and an empty local part (0); the second
    // search refuses a further "@".
    if (!clean || at < 1 || text.indexOf(QLatin1Char('@'), at + 1) != -1)
        return false;
    const QStringList labels = text.mid(at + 1).split(QLatin1Char('.'));
    const auto isEmpty = [](const QString& label) { return label.isEmpty(); };
    return labels.size() >= 2 && std::none_of(labels.constBegin(), labels.constEnd(), isEmpty);
}

// What a card wrapper counts as absent: a missing key or a JSON null.
bool isAbsent(const QJsonValue& wrapper)
{
    return wrapper.isUndefined() || wrapper.isNull();
}

// The rich-text sides of downloaded cards, as the card reader hands them
// to the cards and options.
QVector<KVHtmlProcessor::LocalSide> serverSidesOf(const QJsonArray& cards)
{
    // Has to collect the same texts, read through the same conversions, as evaluateFilecard and
    // its helpers later set on the card. A side added there needs its entry here to be converted
    // ahead.
    QVector<KVHtmlProcessor::LocalSide> sides;
    for (const QJsonValue& element : cards) {
        const QJsonObject wrappers = element.toObject();
        // The wrappers are tried in the order evaluateFilecard uses, and the break below stops at
        // the first one present, because a card takes its type and fields from that one alone.
        for (const QString& wrapper : {"textCard", "choiceCard", "inputItemFilecard"}) {
            if (isAbsent(wrappers.value(wrapper)))
                continue;
            const KVJsonFields fields(wrappers.value(wrapper).toObject());
            // Only a text card can be a vocabulary card; the flag travels with its three sides.
            const bool vocabulary = wrapper == QLatin1String("textCard") && fields.boolean(QStringLiteral("vocabCard"));
            // A missing side is added as an empty text. A choice card with two options therefore
            // gives 3 + 2 * 2 = 7 entries.
            for (const QString& side : {"question", "crib", "answer"})
                sides.append({fields.text(side), vocabulary});
            // Cards without options lack this key, and the value then reads as an empty array.
            for (const QJsonValue& option : fields.value(QStringLiteral("answers")).toArray()) {
                const KVJsonFields optionFields = KVJsonFields::unwrapped(option);
                sides.append({optionFields.text(QStringLiteral("answer")), false});
                sides.append({optionFields.text(QStringLiteral("explanation")), false});
            }
            break;
        }
    }
    return sides;
}

// Answers for the whole list, so that preparing and forgetting the converted sides are done
// together or not at all.
bool convertsCardSides(KVConnection::KVObjectType type)
{
    return type == KVConnection::KVObjectTypeFilecard && KVCardSideForm::isConversionEnabled();
}

// The processor is made on the GUI thread; its conversions without the page
// run on any thread.
KVJsonArraySlices::SliceWork localFormsOfCardSides(KVHtmlProcessor* processor)
{
    // Runs on a pool thread with the elements of one slice. The result is packed into a std::any,
    // because the slices know nothing of conversions, and readSlices takes it out again as
    // KVPreparedConversions. The processor is held by plain pointer and has to outlive the slices.
    return [processor](const QJsonArray& cards) { return std::any(processor->localFormsOf(serverSidesOf(cards))); };
}

// A slice a core ahead keeps every core converting while the cards are read.
int slicesConvertedAhead()
{
    // With 2 cores the usual 4 slices stay in work, with 16 cores it is 16.
    return qMax(int(KVJsonArraySlices::SlicesAhead), QThread::idealThreadCount());
}

} // namespace

KVJsonParser::KVJsonParser(QObject* parent)
    : QObject(parent)
{
    // The progress signal also reaches the sync window through queued connections.
    qRegisterMetaType<KVConnection::KVObjectType>();
}

// The one parser is made on the first call and has no parent, so no object tree deletes it.
KVJsonParser* KVJsonParser::getInstance()
{
    if (!m_pInstance)
        m_pInstance = new KVJsonParser();
    return m_pInstance;
}

// Drops the codes 0x00 to 0x1F and 0x7F to 0x9F. Tabs and line feeds are among them, so "a", tab,
// "b" becomes "ab" with no blank in between.
void KVJsonParser::eraseIllegalControlCharacters(QString& text)
{
    const auto isControl = [](QChar character) {
        const ushort code = character.unicode();
        return code <= 0x1F || (code >= 0x7F && code <= 0x9F);
    };
    // The usual text has nothing to erase. Looking through const iterators first leaves a shared
    // string shared, while begin() would make a copy of it.
    if (std::none_of(text.constBegin(), text.constEnd(), isControl))
        return;
    const auto end = std::remove_if(text.begin(), text.end(), isControl);
    // remove_if only moves the kept characters to the front; the leftovers behind them are cut off
    // here.
    text.truncate(int(end - text.begin()));
}

// ---- Documents and single values ----

// Readers walk the parsed document itself: turning a list of thousands of
// records into a QVariant tree takes as long as reading the records.
// Log readers search for these exact lines.
QJsonDocument KVJsonParser::parseJsonDocument(const QByteArray& json, bool& ok, Failure failure)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    ok = error.error == QJsonParseError::NoError;
    // For callers that merely try whether a body is JSON: neither success nor failure is logged.
    if (failure == Failure::Quiet)
        return ok ? document : QJsonDocument();
    if (!ok) {
        KVLogger* logger = KVLogger::instance();
        logger->logError(QStringLiteral("KVJsonParser::parseJsonToVariant: Parsing failed due to parse following json:"));
        logger->logError(bodyLengthText(json));
        logger->logError(QStringLiteral("Errorstring: %1 at offset %2").arg(error.errorString()).arg(error.offset));
        // A null document, whose array() and object() are both empty, so a caller may read from it
        // before it looks at ok.
        return QJsonDocument();
    }
    logParsed();
    return document;
}

// Kept apart from parseJsonDocument so that a list read in slices leaves the same line in the log
// as one parsed whole.
void KVJsonParser::logParsed()
{
    KVLogger::instance()->logNotice(QStringLiteral("KVJsonParser::parseJsonToVariant: Parsing was successful."));
}

// True means that the body is JSON, not that it is an object: for an array such as [1] the object
// comes out empty, and the callers then see every key as missing. On false the object is left as
// it was.
bool KVJsonParser::readObject(const QByteArray& json, QJsonObject& object, Failure failure)
{
    bool ok = false;
    const QJsonDocument document = parseJsonDocument(json, ok, failure);
    if (!ok || json.isEmpty())
        return false;
    object = document.object();
    return true;
}

// Empty both for an unreadable reply and for one without the key; only the first is logged. A
// number is turned into text, so 42 gives "42". readUserID is the strict counterpart.
QString KVJsonParser::parseUserID(const QByteArray& json)
{
    QJsonObject reply;
    if (!readObject(json, reply)) {
        KVLogger::instance()->logError(QStringLiteral("UserID") + QLatin1String(UnreadableEncryptionHint));
        return QString();
    }
    return KVJsonFields(reply).text(QStringLiteral("userID"));
}

// No check of the characters here: the token is returned as sent, and an unreadable reply and a
// missing key both give an empty string.
QString KVJsonParser::parseServerAuthToken(const QByteArray& json)
{
    QJsonObject reply;
    return readObject(json, reply) ? KVJsonFields(reply).text(QStringLiteral("token")) : QString();
}

QString KVJsonParser::parseUserRegistrationID(const QByteArray& json)
{
    QJsonObject reply;
    return readObject(json, reply) ? KVJsonFields(reply).text(QStringLiteral("regID")) : QString();
}

void KVJsonParser::parseErrorMessage(const QByteArray& json, QString& messageText, QString& referenceString,
                                     int& errorCode, QString& userMessage)
{
    messageText.clear();
    referenceString.clear();
    // Stays -1 only when the body is no JSON. A JSON reply without an error object ends with code
    // 0 and empty texts, because the missing fields read as their defaults.
    errorCode = -1;
    // Every reply is asked whether it is an error reply; a body that is no
    // JSON (a plain-text name, an empty answer, media data) is simply none.
    QJsonObject reply;
    if (!readObject(json, reply, Failure::Quiet))
        return;
    // The members sit one level down: {"error": {"code": 5, "message": "..."}}.
    const KVJsonFields error = KVJsonFields::wrapped(reply, QStringLiteral("error"));
    messageText = error.text(QStringLiteral("message"));
    referenceString = error.text(QStringLiteral("reference"));
    errorCode = error.integer(QStringLiteral("code"));
    // Unlike the other three outputs this one is not cleared at the start: the caller's text
    // survives when the key is missing. A JSON null counts as sent and empties it.
    if (!error.value(QStringLiteral("user_message")).isUndefined())
        userMessage = error.text(QStringLiteral("user_message"));
}

// An unreadable reply leaves the map untouched. After a readable one all four entries are set,
// with 0 for a key that was not sent.
void KVJsonParser::parseUserQuotaStatistic(const QByteArray& json,
                                           QMap<KVConnection::KVQuotaStatistic, qlonglong>& values)
{
    QJsonObject reply;
    if (!readObject(json, reply))
        return;
    const KVJsonFields quota(reply);
    values.insert(KVConnection::KVQuotaStatisticQuota, quota.id(QStringLiteral("quota")));
    values.insert(KVConnection::KVQuotaStatisticQuotaUsed, quota.id(QStringLiteral("quotaUsed")));
    values.insert(KVConnection::KVQuotaStatisticFilecards, quota.id(QStringLiteral("filecards")));
    values.insert(KVConnection::KVQuotaStatisticFilecardsUsed, quota.id(QStringLiteral("filecardsUsed")));
}

bool KVJsonParser::parseServerMaintenanceState(const QByteArray& json, bool& isMaintenance)
{
    QJsonObject reply;
    if (!readObject(json, reply))
        return false;
    // Compared as text, so the JSON boolean true and the string "true" both count. All else, a
    // missing key included, means no maintenance.
    isMaintenance = KVJsonFields(reply).text(QStringLiteral("is_maintenance")) == QLatin1String("true");
    return true;
}

// Stricter than KVJsonFields::id, which would turn a missing or misspelt time into 0 and so into
// 1970. Here a missing value, a text, 0 or a fraction gives false, and time keeps its old value.
bool KVJsonParser::readServerTimeUTC(const QByteArray& json, qlonglong& time)
{
    QJsonObject reply;
    qint64 read = 0;
    if (!readObject(json, reply) || !readPositiveWholeNumber(reply.value(QStringLiteral("current_time")), read))
        return false;
    time = read;
    return true;
}

bool KVJsonParser::readUserID(const QByteArray& json, QString& userId)
{
    QJsonObject reply;
    // userId is written only when the value passed the check, so the caller's old id survives a
    // bad reply.
    return readObject(json, reply) && readIdValue(reply.value(QStringLiteral("userID")), userId);
}

bool KVJsonParser::readRegistrationReply(const QByteArray& json, QString& userId, QString& token)
{
    QJsonObject reply;
    // Both values go through locals: a good id beside a bad token must not leave the caller with
    // half a registration.
    QString readId;
    QString readToken;
    if (!readObject(json, reply) || !readIdValue(reply.value(QStringLiteral("userID")), readId)
        || !readPlainText(reply.value(QStringLiteral("token")), readToken))
        return false;
    userId = readId;
    token = readToken;
    return true;
}

// The id keys the user's database.
bool KVJsonParser::readRegistrationID(const QByteArray& json, QString& registrationId)
{
    QJsonObject reply;
    return readObject(json, reply) && readPlainText(reply.value(QStringLiteral("regID")), registrationId);
}

bool KVJsonParser::readUserName(const QByteArray& json, QString& userName)
{
    // This reply is the bare name, not JSON. It is not trimmed, so a trailing line feed makes the
    // check below refuse it.
    const QString name = QString::fromUtf8(json);
    if (!isEmailAddress(name))
        return false;
    userName = name;
    return true;
}

// A password that is missing or empty is the caller's to fill in.
bool KVJsonParser::readServerAccountUserEntity(const QByteArray& json, KVServerAccountData& account)
{
    QJsonObject reply;
    if (!readObject(json, reply))
        return false;
    // When the user object is missing this is an empty object; its empty user name then fails the
    // address check.
    const QJsonObject user = reply.value(QStringLiteral("user")).toObject();
    const QString email = user.value(QStringLiteral("username")).toString();
    const QJsonValue password = user.value(QStringLiteral("password"));
    QString userId;
    // A password may be missing, null or a string. A number or an object is refused, since
    // toString would silently make it an empty password.
    if (!isEmailAddress(email) || !readIdValue(user.value(QStringLiteral("userID")), userId)
        || !(password.isUndefined() || password.isNull() || password.isString()))
        return false;
    // The account is changed only from here on, after every check has passed.
    account.setEmail(email);
    account.setPassword(password.toString());
    account.setUserCloudID(userId);
    return true;
}

// ---- Writing ----

QByteArray KVJsonParser::convertObjectToJson(QObject* object, QStringList ignoredProperties)
{
    // The writer lives for this one call, and the ignored names also apply to the options and gaps
    // nested in a card.
    return KVJsonObjectWriter(ignoredProperties).write(object);
}

QByteArray KVJsonParser::convertObjectToJson(QObject* object)
{
    return convertObjectToJson(object, QStringList());
}

// ---- The reader frame ----

void KVJsonParser::logError(KVConnection::KVObjectType type, const QByteArray& json)
{
    const QString typeName = objectTypeName(type);
    if (!typeName.isEmpty())
        KVLogger::instance()->logError(QStringLiteral("Error in parsing object(s) of type: %1").arg(typeName));
    KVLogger::instance()->logError(bodyLengthText(json));
}

// A long list is read slice by slice; a body that cannot be cut into slices,
// or whose slice does not parse, is read whole, so that it fails as a whole.
template <typename Record, typename Evaluate>
QList<Record*> KVJsonParser::readList(const QByteArray& json, KVConnection::KVObjectType type, Evaluate evaluate,
                                      bool* readable)
{
    // The caller owns the records returned. The list can be shorter than the array, because
    // elements that evaluate refuses are left out.
    QList<Record*> records;
    KVJsonArraySlices slices(json);
    // An empty array has no slices and takes the whole parse below, which reads it as a good,
    // empty list. When a slice fails, readSlices has already emptied records, so the whole parse
    // starts afresh.
    const bool readInSlices = slices.hasSlices() && readSlices(slices, type, evaluate, records);
    if (readInSlices)
        logParsed();
    bool ok = readInSlices;
    if (!readInSlices) {
        const QJsonDocument document = parseJsonDocument(json, ok);
        if (ok) {
            // JSON that is no array gives an empty array here: the list is then empty, yet counts
            // as readable.
            const QJsonArray elements = document.array();
            readElements(elements, 0, elements.size(), type, evaluate, records);
        }
    }
    // Lets the caller tell an empty list from a reply that could not be read; both return no
    // records.
    if (readable)
        *readable = ok;
    if (!ok)
        logError(type, json);
    return records;
}

// The sides of a card list's slices are converted beside their parse, so
// the cards of one slice are read while the sides of the next ones convert.
template <typename Record, typename Evaluate>
bool KVJsonParser::readSlices(KVJsonArraySlices& slices, KVConnection::KVObjectType type, Evaluate evaluate,
                              QList<Record*>& records)
{
    // Null for lists without card sides to convert; the pointer also serves as the flag for the
    // steps below.
    KVHtmlProcessor* processor = convertsCardSides(type) ? KVHtmlProcessor::instance() : nullptr;
    // Has to come before the first read, which starts the parses and with them the work.
    if (processor)
        slices.setSliceWork(localFormsOfCardSides(processor), slicesConvertedAhead());
    // The number of elements in the slices already read, which readRecords needs for a progress
    // count over the whole list.
    int first = 0;
    for (int slice = 0; slice < slices.sliceCount(); ++slice) {
        QJsonArray elements;
        std::any localForms;
        if (!slices.read(slice, elements, &localForms)) {
            // The records of earlier slices are given up with the failed one; readList parses the
            // whole body again and would otherwise return them twice.
            qDeleteAll(records);
            records.clear();
            return false;
        }
        // When no work was set the std::any is empty and the cast gives null, so processor is used
        // only where it was set. The prepared forms are handed over before the cards of this slice
        // are read, or they would come too late for them.
        if (auto* prepared = std::any_cast<KVPreparedConversions>(&localForms))
            processor->usePreparedLocalForms(std::move(*prepared));
        readRecords(elements, first, slices.elementCount(), type, evaluate, records);
        // Called after each slice, once its cards are read; the next slice brings prepared forms
        // of its own.
        if (processor)
            processor->forgetPreparedRoundTrips();
        first += elements.size();
    }
    return true;
}

// The sides of the cards are converted side by side before the cards read
// them one by one.
template <typename Record, typename Evaluate>
void KVJsonParser::readElements(const QJsonArray& elements, int first, int count, KVConnection::KVObjectType type,
                                Evaluate evaluate, QList<Record*>& records)
{
    const bool cardSides = convertsCardSides(type);
    if (cardSides)
        KVCardSideForm::prepareLocalForms(serverSidesOf(elements));
    readRecords(elements, first, count, type, evaluate, records);
    // Only after the cards have been read, since the prepared forms are there for them.
    if (cardSides)
        KVCardSideForm::forgetPrepared();
}

// Elements from the list's element first on, of count in all.
template <typename Record, typename Evaluate>
void KVJsonParser::readRecords(const QJsonArray& elements, int first, int count, KVConnection::KVObjectType type,
                               Evaluate evaluate, QList<Record*>& records)
{
    const int size = elements.size();
    for (int index = 0; index < size; ++index) {
        // A refused element adds nothing to the list, but still counts for the progress below.
        if (Record* record = readOne<Record>(elements.at(index), evaluate))
            records.append(record);
        // Counts the current element as still to come. For 45 elements the signal is sent with 40
        // at index 5 and with 20 at index 25. The last element has 1 left, so 0 is never signalled
        // and must not be waited for as the end.
        const int remaining = count - first - index;
        if (remaining % ProgressStep == 0)
            emit signalObjectParsed(type, remaining);
    }
}

// The record is made before the element is looked at, so a refusal has to delete it. Null means
// refused; otherwise the record belongs to the caller.
template <typename Record, typename Evaluate>
Record* KVJsonParser::readOne(const QJsonValue& element, Evaluate evaluate)
{
    auto* record = new Record();
    if (evaluate(record, element))
        return record;
    delete record;
    return nullptr;
}

// Null for an unreadable or empty body, which is logged, and for a record that evaluate refuses.
// An object without the expected wrapper is no failure for most types: it gives a record filled
// with defaults. The caller owns the result.
template <typename Record, typename Evaluate>
Record* KVJsonParser::readSingle(const QByteArray& json, KVConnection::KVObjectType type, Evaluate evaluate)
{
    bool ok = false;
    const QJsonDocument document = parseJsonDocument(json, ok);
    if (!ok || json.isEmpty()) {
        logError(type, json);
        return nullptr;
    }
    // An array body reads as an empty object.
    return readOne<Record>(document.object(), evaluate);
}

// Statistics and options also come as one object in place of an array; the
// body is parsed once for either form.
template <typename Record, typename Evaluate>
QList<Record*> KVJsonParser::readListOrSingle(const QByteArray& json, KVConnection::KVObjectType type,
                                              Evaluate evaluate, bool* readable)
{
    bool ok = false;
    const QJsonDocument document = parseJsonDocument(json, ok);
    if (readable)
        *readable = ok;
    QList<Record*> records;
    if (ok && document.isArray()) {
        const QJsonArray elements = document.array();
        readElements(elements, 0, elements.size(), type, evaluate, records);
        // Returns for an empty array as well, before the single-object step below could make a
        // record of defaults out of it.
        return records;
    }
    if (!ok || json.isEmpty()) {
        logError(type, json);
        return records;
    }
    // Only an object stands for one record: an empty array is "nothing changed".
    if (Record* record = readOne<Record>(document.object(), evaluate))
        records.append(record);
    return records;
}

// ---- Content objects ----

namespace {

// Adapts an evaluate function that cannot refuse to the frame's shape.
template <typename Record>
auto always(void (KVJsonParser::*evaluate)(Record*, const QJsonValue&), KVJsonParser* parser)
{
    return [parser, evaluate](Record* record, const QJsonValue& element) {
        (parser->*evaluate)(record, element);
        return true;
    };
}

// The same for evaluate methods that take the record by reference; the compiler picks the overload
// from the type of the method pointer.
template <typename Record>
auto always(void (KVJsonParser::*evaluate)(Record&, const QJsonValue&), KVJsonParser* parser)
{
    return [parser, evaluate](Record* record, const QJsonValue& element) {
        (parser->*evaluate)(*record, element);
        return true;
    };
}

// Cards do not go through always: evaluateFilecard answers itself whether the type was recognized,
// and on false the frame drops the card. The call is made from a free function, so the method has
// to be accessible from outside the class.
auto cardEvaluation(KVJsonParser* parser)
{
    return [parser](KVFileCard* card, const QJsonValue& element) { return parser->evaluateFilecard(card, element); };
}

} // namespace

// The records belong to the caller. readable is optional and tells a list that is really empty
// from a reply that failed.
QList<KVCategory*> KVJsonParser::parseCategoryList(const QByteArray& json, bool* readable)
{
    return readList<KVCategory>(json, KVConnection::KVObjectTypeCategory,
                                always(&KVJsonParser::evaluateCategory, this), readable);
}

KVCategory* KVJsonParser::parseCategory(const QByteArray& json)
{
    return readSingle<KVCategory>(json, KVConnection::KVObjectTypeCategory,
                                  always(&KVJsonParser::evaluateCategory, this));
}

// Fields are read through the wrapper, and none is required: without a "category" object the texts
// become empty, the ids 0 and the flags false.
void KVJsonParser::evaluateCategory(KVCategory* category, const QJsonValue& element)
{
    const KVJsonFields fields = KVJsonFields::wrapped(element, QStringLiteral("category"));
    category->setTitle(fields.text(QStringLiteral("title")));
    category->setStatusForJSON(fields.text(QStringLiteral("status")));
    category->setCategoryCloudID(fields.id(QStringLiteral("cloudID")));
    category->setUserCloudID(fields.text(QStringLiteral("user_ref")));
    // Sent as milliseconds since the epoch. A missing value reads as 0 and gives 1970-01-01 in
    // UTC, a valid date and not a null one; the same holds for the other times read in this class.
    category->setLastModified(fields.utcTime(QStringLiteral("lastModified")));
    category->setIsDefaultCategory(fields.boolean(QStringLiteral("defaultCategory")));
    category->setCommercialCategory(fields.boolean(QStringLiteral("commercialCategory")));
    category->setExamCategory(fields.boolean(QStringLiteral("examCategory")));
    category->setUserCategoryID(fields.text(QStringLiteral("userCategoryID")));
}

QList<KVLesson*> KVJsonParser::parseLessonList(const QByteArray& json, bool* readable)
{
    return readList<KVLesson>(json, KVConnection::KVObjectTypeLesson, always(&KVJsonParser::evaluateLesson, this),
                              readable);
}

KVLesson* KVJsonParser::parseLesson(const QByteArray& json)
{
    return readSingle<KVLesson>(json, KVConnection::KVObjectTypeLesson, always(&KVJsonParser::evaluateLesson, this));
}

void KVJsonParser::evaluateLesson(KVLesson* lesson, const QJsonValue& element)
{
    const KVJsonFields fields = KVJsonFields::wrapped(element, QStringLiteral("lesson"));
    // 0 when no parent was sent, as for each id that is missing.
    lesson->setParentLessonCloudID(fields.id(QStringLiteral("parent_ref")));
    lesson->setTitle(fields.text(QStringLiteral("title")));
    lesson->setStatusForJSON(fields.text(QStringLiteral("status")));
    lesson->setLessonCloudID(fields.id(QStringLiteral("cloudID")));
    lesson->setCategoryCloudID(fields.id(QStringLiteral("category_ref")));
    lesson->setOrderId(fields.integer(QStringLiteral("orderID")));
    lesson->setLastModified(fields.utcTime(QStringLiteral("lastModified")));
    // Decides two things: whether the media name is taken at all, and the lesson's flag. A name
    // sent along with a false mediaType is dropped.
    const bool multimedia = fields.boolean(QStringLiteral("mediaType"));
    lesson->setAccordingMediaName(multimedia ? fields.text(QStringLiteral("mediaName")) : QString());
    lesson->setMultimediaLesson(multimedia);
    lesson->setUserLessonID(fields.text(QStringLiteral("userLessonID")));
    lesson->setLearnGroup(fields.id(QStringLiteral("learnGroup_ref")));
    lesson->setLearnGroupExam(fields.id(QStringLiteral("learnGroupExam_ref")));
    lesson->setExpirationDate(fields.utcTime(QStringLiteral("expirationDate")));
}

QList<KVFileCard*> KVJsonParser::parseFilecardList(const QByteArray& json, bool* readable)
{
    return readList<KVFileCard>(json, KVConnection::KVObjectTypeFilecard, cardEvaluation(this), readable);
}

KVFileCard* KVJsonParser::parseFilecard(const QByteArray& json)
{
    return readSingle<KVFileCard>(json, KVConnection::KVObjectTypeFilecard, cardEvaluation(this));
}

// Picks the card type from the first wrapper present, reads the fields all types share, then those
// of the type. False when no wrapper fits; readOne then deletes the card.
bool KVJsonParser::evaluateFilecard(KVFileCard* card, const QJsonValue& element)
{
    const QJsonObject wrappers = element.toObject();
    const QJsonValue text = wrappers.value(QStringLiteral("textCard"));
    KVJsonFields fields;
    // A JSON null counts as not sent, so {"textCard": null, "choiceCard": {...}} is a choice card.
    if (!isAbsent(text)) {
        fields = KVJsonFields(text.toObject());
        // Text and vocabulary cards come in the same wrapper and are told apart by this flag
        // alone.
        card->setFilecardType(fields.boolean(QStringLiteral("vocabCard")) ? KVConnection::FilecardTypeVocabulary
                                                                          : KVConnection::FilecardTypeText);
    } else if (const QJsonValue choice = wrappers.value(QStringLiteral("choiceCard")); !isAbsent(choice)) {
        fields = KVJsonFields(choice.toObject());
        card->setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    } else if (const QJsonValue cloze = wrappers.value(QStringLiteral("inputItemFilecard"));
               !isAbsent(cloze) && KVJsonFields(cloze.toObject()).text(QStringLiteral("displayType")) == "CLOZE") {
        fields = KVJsonFields(cloze.toObject());
        card->setFilecardType(KVConnection::FilecardTypeCloze);
    } else {
        // Only for the log. An empty object has no first entry to look at, hence the test. An
        // input card whose displayType is not CLOZE also ends up here, and its wrapper's name is
        // what gets logged.
        const QString firstKey = wrappers.isEmpty() ? QString() : wrappers.constBegin().key();
        KVLogger::instance()->logInformation(
            QStringLiteral("DL___ Skipping card because filecardtype could not be determined: %1").arg(firstKey));
        return false;
    }
    readCardFields(card, fields);
    // Relies on the type set above; the cases differ in where the answer comes from.
    switch (card->getFilecardType()) {
    case KVConnection::FilecardTypeCloze:
        readClozeFields(card, fields);
        break;
    // A choice card gets no answer text of its own, only its options.
    case KVConnection::FilecardTypeMultipleChoice:
        readChoiceOptions(card, fields);
        break;
    default:
        card->setSyncPreparedAnswer(fields.text(QStringLiteral("answer")));
        break;
    }
    return true;
}

// The members that all card types share. The answer is left out on purpose of the switch in
// evaluateFilecard, which treats it by type. serverSidesOf collects the question and crib read
// here, so the keys have to stay the same in both places.
void KVJsonParser::readCardFields(KVFileCard* card, const KVJsonFields& fields)
{
    card->setFilecardCloudID(fields.id(QStringLiteral("cloudID")));
    card->setSyncPreparedCrib(fields.text(QStringLiteral("crib")));
    card->setLastModified(fields.utcTime(QStringLiteral("lastModified")));
    card->setExpirationDate(fields.utcTime(QStringLiteral("expirationDate")));
    card->setLessonCloudID(fields.id(QStringLiteral("lesson_ref")));
    card->setOrderId(fields.integer(QStringLiteral("orderID")));
    card->setSyncPreparedQuestion(fields.text(QStringLiteral("question")));
    card->setShared(fields.boolean(QStringLiteral("shared")));
    card->setShareable(fields.boolean(QStringLiteral("shareable")));
    card->setStatusForJSON(fields.text(QStringLiteral("status")));
    card->setUserCardID(fields.text(QStringLiteral("userCardID")));
    card->setMaxAllowedMCAnswer(fields.integer(QStringLiteral("maxAllowedMCAnswer")));
}

void KVJsonParser::readClozeFields(KVFileCard* card, const KVJsonFields& fields)
{
    card->setCasesensitive(fields.boolean(QStringLiteral("casesensitive")));
    card->setDisplayType(KVConnection::DisplayTypeCloze);
    card->setPretendPossibleAnswers(fields.boolean(QStringLiteral("pretendPossibleAnswers")));
    // A missing key gives an empty array and so a cloze card without gaps.
    const QJsonArray items = fields.value(QStringLiteral("filecardAnswerInputItems")).toArray();
    for (const QJsonValue& element : items) {
        const KVJsonFields itemFields = KVJsonFields::unwrapped(element);
        // Each gap is created with the card as its constructor argument and then added to the
        // card's list; both steps are needed for it to be found there.
        auto* item = new KVAnswerInputItem(card);
        item->setBelongsTo(itemFields.text(QStringLiteral("belongsTo")));
        item->setAnswer(itemFields.text(QStringLiteral("answer")));
        item->setOrderId(itemFields.id(QStringLiteral("orderID")));
        item->setUuid(itemFields.text(QStringLiteral("uuid")));
        // Appends through the getter, which works only as long as getItems hands out the card's
        // own list and not a copy.
        card->getItems().append(item);
    }
    // Read here, after the gaps, because the default case in evaluateFilecard that sets the answer
    // of text cards is not reached for a cloze card.
    card->setSyncPreparedAnswer(fields.text(QStringLiteral("answer")));
}

// Options are added in the order sent. The keys "answer" and "explanation" have to match those in
// serverSidesOf, which prepares the same texts.
void KVJsonParser::readChoiceOptions(KVFileCard* card, const KVJsonFields& fields)
{
    const QJsonArray options = fields.value(QStringLiteral("answers")).toArray();
    for (const QJsonValue& element : options) {
        const KVJsonFields optionFields = KVJsonFields::unwrapped(element);
        auto* option = new KVMultipleChoiceOption(card);
        option->setSyncPreparedAnswer(optionFields.text(QStringLiteral("answer")));
        option->setSyncPreparedExplanation(optionFields.text(QStringLiteral("explanation")));
        // Set for every option read from a reply, whether or not it came with an explanation.
        option->setExplanationChanged(true);
        // The correctness of an option is sent as "state"; a missing one reads as a wrong option.
        option->setTrue(optionFields.boolean(QStringLiteral("state")));
        card->addOption(option);
    }
}

QList<KVFilecardUserdata*> KVJsonParser::parseFilecardUserdataList(const QByteArray& json, bool* readable)
{
    return readList<KVFilecardUserdata>(json, KVConnection::KVObjectTypeFilecardUserdata,
                                        always(&KVJsonParser::evaluateFilecardUserdata, this), readable);
}

KVFilecardUserdata* KVJsonParser::parseFilecardUserdata(const QByteArray& json)
{
    return readSingle<KVFilecardUserdata>(json, KVConnection::KVObjectTypeFilecardUserdata,
                                          always(&KVJsonParser::evaluateFilecardUserdata, this));
}

// Ties a user's own data to a card through the card's cloud id in "card_ref"; an absent reference
// reads as 0.
void KVJsonParser::evaluateFilecardUserdata(KVFilecardUserdata* userdata, const QJsonValue& element)
{
    const KVJsonFields fields = KVJsonFields::wrapped(element, QStringLiteral("filecarduserdata"));
    userdata->setCloudID(fields.id(QStringLiteral("cloudID")));
    userdata->setLastModified(fields.utcTime(QStringLiteral("lastModified")));
    userdata->setFilecardCloudID(fields.id(QStringLiteral("card_ref")));
    userdata->setStatusForJSON(fields.text(QStringLiteral("status")));
    userdata->setFavourite(fields.boolean(QStringLiteral("is_favourite")));
}

QList<KVFilecardUserdataNote*> KVJsonParser::parseFilecardUserdataNoteList(const QByteArray& json, bool* readable)
{
    return readList<KVFilecardUserdataNote>(json, KVConnection::KVObjectTypeFilecardUserdataNote,
                                            always(&KVJsonParser::evaluateFilecardUserdataNote, this), readable);
}

KVFilecardUserdataNote* KVJsonParser::parseFilecardUserdataNote(const QByteArray& json)
{
    return readSingle<KVFilecardUserdataNote>(json, KVConnection::KVObjectTypeFilecardUserdataNote,
                                              always(&KVJsonParser::evaluateFilecardUserdataNote, this));
}

// A note refers to the user data record by "userdata_ref", not to the card directly, so the card
// is reached only by way of that record.
void KVJsonParser::evaluateFilecardUserdataNote(KVFilecardUserdataNote* note, const QJsonValue& element)
{
    const KVJsonFields fields = KVJsonFields::wrapped(element, QStringLiteral("filecarduserdatanote"));
    note->setCloudID(fields.id(QStringLiteral("cloudID")));
    note->setLastModified(fields.utcTime(QStringLiteral("lastModified")));
    note->setFilecardUserdataCloudID(fields.id(QStringLiteral("userdata_ref")));
    note->setStatusForJSON(fields.text(QStringLiteral("status")));
    note->setNoteText(fields.text(QStringLiteral("text")));
    note->setOrderID(fields.integer(QStringLiteral("orderID")));
}

QList<KVMedia*> KVJsonParser::parseMediaList(const QByteArray& json, bool* readable)
{
    return readList<KVMedia>(json, KVConnection::KVObjectTypeMedia, always(&KVJsonParser::evaluateMedia, this),
                             readable);
}

KVMedia* KVJsonParser::parseMedia(const QByteArray& json)
{
    return readSingle<KVMedia>(json, KVConnection::KVObjectTypeMedia, always(&KVJsonParser::evaluateMedia, this));
}

// The entry carries a reference to a card and one to a lesson; whichever was not sent reads as 0.
// Only the description of the media is read here, not its data.
void KVJsonParser::evaluateMedia(KVMedia* media, const QJsonValue& element)
{
    const KVJsonFields fields = KVJsonFields::wrapped(element, QStringLiteral("media"));
    media->setLastModified(fields.utcTime(QStringLiteral("lastModified")));
    media->setMediaCloudID(fields.id(QStringLiteral("cloudID")));
    media->setStatusForJSON(fields.text(QStringLiteral("status")));
    media->setFilecardCloudID(fields.id(QStringLiteral("card_ref")));
    media->setMediaTypeForJSON(fields.text(QStringLiteral("type")));
    media->setMedianame(fields.text(QStringLiteral("mediaName")));
    media->setOriginalMediaName(fields.text(QStringLiteral("originalName")));
    media->setLessonCloudID(fields.id(QStringLiteral("lesson_ref")));
    media->setLatexFormula(fields.text(QStringLiteral("latexFormula")));
}

// ---- Learning, device, option, news and legal objects ----

QList<KVLearnSelection*> KVJsonParser::parseLearnSelectionList(const QByteArray& json, bool* readable)
{
    return readList<KVLearnSelection>(json, KVConnection::KVObjectTypeLearnselection,
                                      always(&KVJsonParser::evaluateLearnselection, this), readable);
}

KVLearnSelection* KVJsonParser::parseLearnSelection(const QByteArray& json)
{
    return readSingle<KVLearnSelection>(json, KVConnection::KVObjectTypeLearnselection,
                                        always(&KVJsonParser::evaluateLearnselection, this));
}

// The lesson reference is passed on as the raw JSON value, because its shape, number or array,
// decides how it is read.
void KVJsonParser::evaluateLearnselection(KVLearnSelection& selection, const QJsonValue& element)
{
    const KVJsonFields fields = KVJsonFields::wrapped(element, QStringLiteral("selection"));
    selection.setStatusForJSON(fields.text(QStringLiteral("status")));
    selection.setCategoryCloudID(fields.id(QStringLiteral("category_ref")));
    selection.setLearningMethodId(fields.integer(QStringLiteral("method_ref")));
    selection.setLastModified(fields.utcTime(QStringLiteral("lastModified")));
    readSelectedLessons(selection, fields.value(QStringLiteral("selectedLessons_ref")));
}

// The server sends one lesson as a bare number and several as an array.
void KVJsonParser::readSelectedLessons(KVLearnSelection& selection, const QJsonValue& lessons)
{
    if (lessons.isArray()) {
        readLessonReferences(selection, lessons.toArray());
        return;
    }
    const QVariant lesson = lessons.toVariant();
    bool single = false;
    // Only the success flag matters. A missing or null value and a text that is no number leave it
    // false, and no lesson is added.
    lesson.toInt(&single);
    if (single)
        selection.appendLessonId(localLessonId(lesson.toLongLong()));
}

// A reference that is no number is logged and skipped; the others are still read.
void KVJsonParser::readLessonReferences(KVLearnSelection& selection, const QJsonArray& references)
{
    for (const QJsonValue& reference : references) {
        bool numeric = false;
        // The detour through a variant lets a number sent as text, such as "17", count as numeric.
        const qint64 cloudId = reference.toVariant().toLongLong(&numeric);
        if (!numeric) {
            qDebug("error in parsing learn selection | selectedLessons_ref");
            // Only the one bad reference is known at this point, so an empty body is passed and
            // the log shows 0 bytes.
            logError(KVConnection::KVObjectTypeLearnselection, QByteArray());
            continue;
        }
        // Both forms are kept: the server's id as sent, and the id of the lesson in the local
        // database.
        selection.appendLessonCloudId(cloudId);
        selection.appendLessonId(localLessonId(cloudId));
    }
}

// Translates a cloud id into the local one. 0 when no database is there, so a selection can hold 0
// as a lesson id.
int KVJsonParser::localLessonId(qint64 lessonCloudId)
{
    KVDatabase* database = KVDAOService::getDatabase();
    return database ? database->getLocalIDForCloudID(lessonCloudId, QStringLiteral("KVLesson")) : 0;
}

QList<KVFilecardLearningMethod*> KVJsonParser::parseFilecardLearningMethodList(const QByteArray& json,
                                                                               bool* readable)
{
    return readList<KVFilecardLearningMethod>(json, KVConnection::KVObjectTypeFilecardLearningMethod,
                                              always(&KVJsonParser::evaluateFilecardLearningMethod, this), readable);
}

KVFilecardLearningMethod* KVJsonParser::parseFilecardLearningMethod(const QByteArray& json)
{
    return readSingle<KVFilecardLearningMethod>(json, KVConnection::KVObjectTypeFilecardLearningMethod,
                                                always(&KVJsonParser::evaluateFilecardLearningMethod, this));
}

void KVJsonParser::evaluateFilecardLearningMethod(KVFilecardLearningMethod& method, const QJsonValue& element)
{
    const KVJsonFields fields = KVJsonFields::wrapped(element, QStringLiteral("methodInfo"));
    method.setStatusForJSON(fields.text(QStringLiteral("status")));
    method.setLastModified(fields.utcTime(QStringLiteral("lastModified")));
    // Local time here, UTC for lastModified above: the same kind of value is read, only the time
    // zone of the resulting date differs.
    method.setLastLearned(fields.localTime(QStringLiteral("lastLearned")));
    method.setFilecardCloudID(fields.id(QStringLiteral("card_ref")));
    // The method comes as a number and is handed to the setter unchecked; a missing one arrives as
    // 0.
    method.setLearningMethodFromInt(fields.integer(QStringLiteral("method_ref")));
    method.setCurrentBox(fields.integer(QStringLiteral("currentBox")));
    method.setActive(fields.boolean(QStringLiteral("activated")));
}

QList<KVLearningHistory*> KVJsonParser::parseHistoryList(const QByteArray& json, bool* readable)
{
    return readList<KVLearningHistory>(json, KVConnection::KVObjectTypeLearningHistory,
                                       always(&KVJsonParser::evaluateHistory, this), readable);
}

KVLearningHistory* KVJsonParser::parseHistory(const QByteArray& json)
{
    return readSingle<KVLearningHistory>(json, KVConnection::KVObjectTypeLearningHistory,
                                         always(&KVJsonParser::evaluateHistory, this));
}

void KVJsonParser::evaluateHistory(KVLearningHistory& history, const QJsonValue& element)
{
    const KVJsonFields fields = KVJsonFields::wrapped(element, QStringLiteral("history"));
    history.setStatusForJSON(fields.text(QStringLiteral("status")));
    history.setCreationDateTime(fields.localTime(QStringLiteral("timestamp")));
    history.setLastModified(fields.utcTime(QStringLiteral("lastModified")));
    // A temporary that carries nothing but the id; no other detail of the method comes with the
    // reply.
    KVLearningMethod method;
    method.setID(fields.integer(QStringLiteral("method_ref")));
    history.setLearningMethod(method);
    history.setDurationInSeconds(fields.integer(QStringLiteral("durationInSeconds")));
    history.setRightAnswerCount(fields.integer(QStringLiteral("rightAnswerCount")));
    history.setWrongAnswerCount(fields.integer(QStringLiteral("wrongAnswerCount")));
    history.setNumberOfFileCardsAnswered(fields.integer(QStringLiteral("numberOfFilecardAnswered")));
    // One key for each box, from "cardsInBox1" to "cardsInBox6"; boxes count from 1, and a missing
    // key gives 0 cards.
    for (int box = 1; box <= 6; ++box)
        history.setCardsInBox(box, fields.integer(QStringLiteral("cardsInBox%1").arg(box)));
    history.setFactorOfSuccess(fields.real(QStringLiteral("factorOfSuccess")));
    history.setDeviceIDString(fields.text(QStringLiteral("device_ref")));
    history.setExam(fields.id(QStringLiteral("exam_ref")));
}

// Accepts a list and also a single bare object, which gives a list of one; an empty array gives an
// empty list.
QList<KVFilecardStatistics*> KVJsonParser::parseFilecardStatisticsList(const QByteArray& json, bool* readable)
{
    return readListOrSingle<KVFilecardStatistics>(json, KVConnection::KVObjectTypeFilecardStatistic,
                                                  always(&KVJsonParser::evaluateStatistics, this), readable);
}

KVFilecardStatistics* KVJsonParser::parseFilecardStatistics(const QByteArray& json)
{
    return readSingle<KVFilecardStatistics>(json, KVConnection::KVObjectTypeFilecardStatistic,
                                            always(&KVJsonParser::evaluateStatistics, this));
}

// Both counts default to 0, so a reply without the "statistics" wrapper gives a record with no
// answers and a card reference of 0.
void KVJsonParser::evaluateStatistics(KVFilecardStatistics& statistics, const QJsonValue& element)
{
    const KVJsonFields fields = KVJsonFields::wrapped(element, QStringLiteral("statistics"));
    statistics.setStatusForJSON(fields.text(QStringLiteral("status")));
    statistics.setLastModified(fields.utcTime(QStringLiteral("lastModified")));
    statistics.setFilecardCloudID(fields.id(QStringLiteral("card_ref")));
    statistics.setRightAnswerCount(fields.integer(QStringLiteral("rightAnswerCount")));
    statistics.setWrongAnswerCount(fields.integer(QStringLiteral("wrongAnswerCount")));
}

// Like the statistics, options may come as one object in place of an array.
QList<KVConfig*> KVJsonParser::parseConfigList(const QByteArray& json, bool* readable)
{
    return readListOrSingle<KVConfig>(json, KVConnection::KVObjectTypeConfig,
                                      always(&KVJsonParser::evaluateConfig, this), readable);
}

KVConfig* KVJsonParser::parseConfig(const QByteArray& json)
{
    return readSingle<KVConfig>(json, KVConnection::KVObjectTypeConfig, always(&KVJsonParser::evaluateConfig, this));
}

// The value is always kept as text: a JSON true is stored as "true" and the number 3 as "3".
void KVJsonParser::evaluateConfig(KVConfig& config, const QJsonValue& element)
{
    const KVJsonFields fields = KVJsonFields::wrapped(element, QStringLiteral("config"));
    config.setStatusForJSON(fields.text(QStringLiteral("status")));
    config.setLastModified(fields.utcTime(QStringLiteral("lastModified")));
    config.setKey(fields.text(QStringLiteral("key")));
    config.setValue(fields.text(QStringLiteral("value")));
}

QList<KVDeviceEntity> KVJsonParser::parseDeviceList(const QByteArray& json)
{
    bool ok = false;
    // Taken before ok is looked at; that works because a failed parse gives a null document with
    // an empty array.
    const QJsonArray elements = parseJsonDocument(json, ok).array();
    QList<KVDeviceEntity> devices;
    if (!ok) {
        logError(KVConnection::KVObjectTypeDevice, json);
        return devices;
    }
    for (const QJsonValue& element : elements) {
        KVDeviceEntity device;
        evaluateDevice(device, element);
        devices.append(device);
    }
    return devices;
}

// Returns a device in its default state when the reply cannot be read. The failure shows only in
// the log, not in the result.
KVDeviceEntity KVJsonParser::parseDevice(const QByteArray& json)
{
    KVDeviceEntity device;
    bool ok = false;
    const QJsonDocument document = parseJsonDocument(json, ok);
    if (ok && !json.isEmpty())
        evaluateDevice(device, document.object());
    else
        logError(KVConnection::KVObjectTypeDevice, json);
    return device;
}

// The two times are read as local time, unlike the lastModified of the content records. A device
// never deactivated that lacks the key gets the epoch as its date.
void KVJsonParser::evaluateDevice(KVDeviceEntity& device, const QJsonValue& element)
{
    const KVJsonFields fields = KVJsonFields::wrapped(element, QStringLiteral("device"));
    device.setHardwareID(fields.text(QStringLiteral("hardwareID")));
    device.setDeviceTypeForJSON(fields.text(QStringLiteral("type")));
    device.setName(fields.text(QStringLiteral("name")));
    device.setEnabled(fields.boolean(QStringLiteral("enabled")));
    device.setLastUsed(fields.localTime(QStringLiteral("lastUsed")));
    device.setLastDeactivated(fields.localTime(QStringLiteral("lastDeactivated")));
}

QList<KVNews> KVJsonParser::parseNewsList(const QByteArray& json)
{
    bool ok = false;
    const QJsonArray elements = parseJsonDocument(json, ok).array();
    QList<KVNews> newsList;
    // No elements can mean a single object, an empty array or an unreadable body. parseNews parses
    // the body again, logs a failure and returns one entry, which counts only if it is valid.
    if (elements.isEmpty()) {
        const KVNews news = parseNews(json);
        if (news.isValid())
            newsList.append(news);
        return newsList;
    }
    // Entries of a real list are taken as they come; the validity check above is for the single
    // form only.
    for (const QJsonValue& element : elements) {
        KVNews news;
        evaluateNews(news, element);
        newsList.append(news);
    }
    return newsList;
}

// On failure the entry comes back in its default state, which parseNewsList filters out through
// isValid if it is not valid.
KVNews KVJsonParser::parseNews(const QByteArray& json)
{
    KVNews news;
    bool ok = false;
    const QJsonDocument document = parseJsonDocument(json, ok);
    if (ok && !json.isEmpty())
        evaluateNews(news, document.object());
    else
        logError(KVConnection::KVObjectTypeNews, json);
    return news;
}

void KVJsonParser::evaluateNews(KVNews& news, const QJsonValue& element)
{
    // News come without a wrapper object, so the members are read from the element itself.
    const KVJsonFields fields = KVJsonFields::unwrapped(element);
    news.setNewsTitle(fields.text(QStringLiteral("title")));
    news.setNewsBody(fields.text(QStringLiteral("body")));
    news.setCloudID(fields.id(QStringLiteral("newsID")));
    news.setCreationDate(fields.utcTime(QStringLiteral("createdDate")));
    news.setLanguageShort(
        KVConnection::KVMapping::instance()->getDeviceLanguageShortname(fields.text(QStringLiteral("language"))));
}

// False for an unreadable reply as well as for a missing key, so doubt counts as not confirmed.
bool KVJsonParser::parseCurrentLegalConfirmationState(const QByteArray& json)
{
    bool ok = false;
    const QJsonDocument reply = parseJsonDocument(json, ok);
    return ok && KVJsonFields(reply.object()).boolean(QStringLiteral("confirmed"));
}

// -1 stands for an unreadable reply only. Readable JSON without the key gives 0, so a caller has
// to treat the two apart.
int KVJsonParser::parseCurrentLegalVersion(const QByteArray& json)
{
    QJsonObject reply;
    return readObject(json, reply) ? KVJsonFields(reply).integer(QStringLiteral("current_legal_version")) : -1;
}

QList<KVConnection::KVLegalDocument> KVJsonParser::parseLegalDocuments(const QByteArray& json)
{
    QList<KVConnection::KVLegalDocument> documents;
    QJsonObject reply;
    if (!readObject(json, reply)) {
        logError(KVConnection::KVObjectTypeLegalDocument, json);
        return documents;
    }
    // Each kind of document is one member of the reply; the order here is the order of kinds in
    // the result.
    const QPair<QString, KVConnection::KVLegalDocumentType> kinds[] = {
        {QStringLiteral("terms_and_conditions"), KVConnection::KVLegalDocumentTypeTermsAndConditions},
        {QStringLiteral("privacy_policy"), KVConnection::KVLegalDocumentTypePrivacyPolicy},
        {QStringLiteral("withdrawal_policy"), KVConnection::KVLegalDocumentTypeWithdrawalPolicy},
    };
    for (const auto& kind : kinds) {
        // A kind that was not sent reads as an empty object and adds nothing.
        const QJsonObject texts = reply.value(kind.first).toObject();
        // Below a kind, each key names a language and its value is the text. Two languages under
        // one kind and one under another give three documents, provided that the mapping knows
        // each language.
        for (auto entry = texts.constBegin(); entry != texts.constEnd(); ++entry)
            evaluateLegalDocument(entry.key(), entry.value(), documents, kind.second);
    }
    return documents;
}

void KVJsonParser::evaluateLegalDocument(const QString& languageKey, const QJsonValue& text,
                                         QList<KVConnection::KVLegalDocument>& documents,
                                         KVConnection::KVLegalDocumentType type)
{
    const KVConnection::KVLanguage language =
        KVConnection::KVMapping::instance()->getLanguageForStringAsEnum(languageKey);
    // A language that the mapping does not know is passed over without a log entry, so the result
    // may hold fewer documents than were sent.
    if (language == KVConnection::KVLanguageNone)
        return;
    KVConnection::KVLegalDocument document;
    document.language = language;
    document.type = type;
    document.text = text.toVariant().toString();
    documents.append(document);
}

// False leaves all outputs untouched. After a readable reply the map has all three counts, with 0
// for a missing one.
bool KVJsonParser::parseFCUpdateStatistic(const QByteArray& json,
                                          QMap<KVConnection::KVFCUpdateStatistic, int>& toReturn,
                                          QList<qlonglong>& kv1conflictIDs, QString& kv1ConflictIDsAsString)
{
    QJsonObject reply;
    if (!readObject(json, reply))
        return false;
    const KVJsonFields counts(reply);
    const int conflicts = counts.integer(QStringLiteral("kv1conflict"));
    toReturn.insert(KVConnection::KVFCUpdateStatisticConflict, conflicts);
    toReturn.insert(KVConnection::KVFCUpdateStatisticOutdated, counts.integer(QStringLiteral("outdated")));
    toReturn.insert(KVConnection::KVFCUpdateStatisticUpdated, counts.integer(QStringLiteral("updated")));
    // The id list is looked at only when conflicts were counted; without any, both id outputs stay
    // as the caller passed them.
    if (conflicts <= 0)
        return true;
    QStringList idTexts;
    const QJsonArray ids = counts.value(QStringLiteral("kv1conflictIds")).toArray();
    for (const QJsonValue& id : ids) {
        // An entry that is no number converts to 0 and is still added, so the list has as many new
        // entries as the array.
        const qlonglong cloudId = id.toVariant().toLongLong();
        kv1conflictIDs.append(cloudId);
        idTexts.append(QString::number(cloudId));
    }
    // The ids are added to the text passed in, which is not cleared first: 7 and 9 add "7,9". The
    // id list above is extended in the same way.
    kv1ConflictIDsAsString += idTexts.join(QLatin1Char(','));
    return true;
}
