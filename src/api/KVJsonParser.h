#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

#include "KVConnection.h"
#include "KVDeviceEntity.h"
#include "KVNews.h"
#include "KVServerAccountData.h"

class KVCategory;
class KVConfig;
class KVFileCard;
class KVFilecardLearningMethod;
class KVFilecardStatistics;
class KVFilecardUserdata;
class KVFilecardUserdataNote;
class KVJsonArraySlices;
class KVJsonFields;
class KVLearnSelection;
class KVLearningHistory;
class KVLesson;
class KVMedia;
class QJsonArray;
class QJsonDocument;
class QJsonObject;
class QJsonValue;

// Turns the server's reply bodies into values and records, and records into
// request bodies. Keeps no state between calls; one instance per process.
// A reply body may hold passwords or the user's cards, so nothing of a body
// that does not read is logged beyond its length.
class KVJsonParser : public QObject
{
    Q_OBJECT

public:
    static KVJsonParser* getInstance();

    // Removes U+0000..U+001F and U+007F..U+009F, tab and line breaks included.
    static void eraseIllegalControlCharacters(QString& text);

    void evaluateCategory(KVCategory* category, const QJsonValue& element);
    void evaluateLesson(KVLesson* lesson, const QJsonValue& element);
    // False when the card's type cannot be told: the card is to be skipped.
    bool evaluateFilecard(KVFileCard* card, const QJsonValue& element);
    void evaluateFilecardUserdata(KVFilecardUserdata* userdata, const QJsonValue& element);
    void evaluateFilecardUserdataNote(KVFilecardUserdataNote* note, const QJsonValue& element);
    void evaluateMedia(KVMedia* media, const QJsonValue& element);
    void evaluateLearnselection(KVLearnSelection& selection, const QJsonValue& element);
    void evaluateFilecardLearningMethod(KVFilecardLearningMethod& method, const QJsonValue& element);
    void evaluateHistory(KVLearningHistory& history, const QJsonValue& element);
    void evaluateStatistics(KVFilecardStatistics& statistics, const QJsonValue& element);
    void evaluateConfig(KVConfig& config, const QJsonValue& element);
    void evaluateDevice(KVDeviceEntity& device, const QJsonValue& element);
    void evaluateNews(KVNews& news, const QJsonValue& element);
    void evaluateLegalDocument(const QString& languageKey, const QJsonValue& text,
                               QList<KVConnection::KVLegalDocument>& documents,
                               KVConnection::KVLegalDocumentType type);
    void logError(KVConnection::KVObjectType type, const QByteArray& json);

    // The values the program keeps from the ping and account replies. False,
    // with the value left as it was, for a reply that is not exactly such a
    // value: empty, cut, another document, a value of another type, a user
    // name that is no e-mail address, an id that cannot stand in a path.
    bool readServerTimeUTC(const QByteArray& json, qlonglong& time);
    bool readUserID(const QByteArray& json, QString& userId);
    // The new account's id and the token that confirms its address.
    bool readRegistrationReply(const QByteArray& json, QString& userId, QString& token);
    bool readRegistrationID(const QByteArray& json, QString& registrationId);
    // The body is the name itself, as plain text.
    bool readUserName(const QByteArray& json, QString& userName);
    bool readServerAccountUserEntity(const QByteArray& json, KVServerAccountData& account);

signals:
    // Progress of a list reader: the elements not yet read, this one included.
    void signalObjectParsed(KVConnection::KVObjectType type, qlonglong remaining);

public slots:
    QString parseUserID(const QByteArray& json);
    QString parseServerAuthToken(const QByteArray& json);
    QString parseUserRegistrationID(const QByteArray& json);
    void parseErrorMessage(const QByteArray& json, QString& messageText, QString& referenceString, int& errorCode,
                           QString& userMessage);
    void parseUserQuotaStatistic(const QByteArray& json, QMap<KVConnection::KVQuotaStatistic, qlonglong>& values);
    bool parseServerMaintenanceState(const QByteArray& json, bool& isMaintenance);

    QByteArray convertObjectToJson(QObject* object, QStringList ignoredProperties);
    QByteArray convertObjectToJson(QObject* object);

    // The list readers leave readable false when the body did not parse, so
    // a caller can tell "nothing changed" from a broken reply.
    QList<KVCategory*> parseCategoryList(const QByteArray& json, bool* readable = nullptr);
    KVCategory* parseCategory(const QByteArray& json);
    QList<KVLesson*> parseLessonList(const QByteArray& json, bool* readable = nullptr);
    KVLesson* parseLesson(const QByteArray& json);
    QList<KVFileCard*> parseFilecardList(const QByteArray& json, bool* readable = nullptr);
    KVFileCard* parseFilecard(const QByteArray& json);
    QList<KVFilecardUserdata*> parseFilecardUserdataList(const QByteArray& json, bool* readable = nullptr);
    KVFilecardUserdata* parseFilecardUserdata(const QByteArray& json);
    QList<KVFilecardUserdataNote*> parseFilecardUserdataNoteList(const QByteArray& json, bool* readable = nullptr);
    KVFilecardUserdataNote* parseFilecardUserdataNote(const QByteArray& json);
    QList<KVMedia*> parseMediaList(const QByteArray& json, bool* readable = nullptr);
    KVMedia* parseMedia(const QByteArray& json);

    QList<KVLearnSelection*> parseLearnSelectionList(const QByteArray& json, bool* readable = nullptr);
    KVLearnSelection* parseLearnSelection(const QByteArray& json);
    QList<KVFilecardLearningMethod*> parseFilecardLearningMethodList(const QByteArray& json,
                                                                     bool* readable = nullptr);
    KVFilecardLearningMethod* parseFilecardLearningMethod(const QByteArray& json);
    QList<KVLearningHistory*> parseHistoryList(const QByteArray& json, bool* readable = nullptr);
    KVLearningHistory* parseHistory(const QByteArray& json);
    QList<KVFilecardStatistics*> parseFilecardStatisticsList(const QByteArray& json, bool* readable = nullptr);
    KVFilecardStatistics* parseFilecardStatistics(const QByteArray& json);
    QList<KVConfig*> parseConfigList(const QByteArray& json, bool* readable = nullptr);
    KVConfig* parseConfig(const QByteArray& json);
    QList<KVDeviceEntity> parseDeviceList(const QByteArray& json);
    KVDeviceEntity parseDevice(const QByteArray& json);
    QList<KVNews> parseNewsList(const QByteArray& json);
    KVNews parseNews(const QByteArray& json);

    bool parseCurrentLegalConfirmationState(const QByteArray& json);
    int parseCurrentLegalVersion(const QByteArray& json);
    QList<KVConnection::KVLegalDocument> parseLegalDocuments(const QByteArray& json);
    bool parseFCUpdateStatistic(const QByteArray& json, QMap<KVConnection::KVFCUpdateStatistic, int>& toReturn,
                                QList<qlonglong>& kv1conflictIDs, QString& kv1ConflictIDsAsString);

private:
    explicit KVJsonParser(QObject* parent = nullptr);

    enum class Failure { Logged, Quiet };
    QJsonDocument parseJsonDocument(const QByteArray& json, bool& ok, Failure failure = Failure::Logged);
    static void logParsed();
    // The top-level object of a body that read and is not empty.
    bool readObject(const QByteArray& json, QJsonObject& object, Failure failure = Failure::Logged);
    template <typename Record, typename Evaluate>
    QList<Record*> readList(const QByteArray& json, KVConnection::KVObjectType type, Evaluate evaluate,
                            bool* readable);
    template <typename Record, typename Evaluate>
    bool readSlices(KVJsonArraySlices& slices, KVConnection::KVObjectType type, Evaluate evaluate,
                    QList<Record*>& records);
    template <typename Record, typename Evaluate>
    void readElements(const QJsonArray& elements, int first, int count, KVConnection::KVObjectType type,
                      Evaluate evaluate, QList<Record*>& records);
    template <typename Record, typename Evaluate>
    void readRecords(const QJsonArray& elements, int first, int count, KVConnection::KVObjectType type,
                     Evaluate evaluate, QList<Record*>& records);
    template <typename Record, typename Evaluate>
    Record* readOne(const QJsonValue& element, Evaluate evaluate);
    template <typename Record, typename Evaluate>
    Record* readSingle(const QByteArray& json, KVConnection::KVObjectType type, Evaluate evaluate);
    template <typename Record, typename Evaluate>
    QList<Record*> readListOrSingle(const QByteArray& json, KVConnection::KVObjectType type, Evaluate evaluate,
                                    bool* readable);
    void readCardFields(KVFileCard* card, const KVJsonFields& fields);
    void readClozeFields(KVFileCard* card, const KVJsonFields& fields);
    void readChoiceOptions(KVFileCard* card, const KVJsonFields& fields);
    void readSelectedLessons(KVLearnSelection& selection, const QJsonValue& lessons);
    void readLessonReferences(KVLearnSelection& selection, const QJsonArray& references);
    static int localLessonId(qint64 lessonCloudId);

    static KVJsonParser* m_pInstance;
};
