#pragma once

#include <functional>
#include <memory>

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include "KVBusinessLogicObject.h"
#include "KVCardSideForm.h"
#include "KVConnection.h"
#include "KVCardLearningStates.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardUserdata.h"

class KVAnswerInputItem;
class KVDeviceEntity;
class KVLearningMethod;
class KVMedia;
class KVMultipleChoiceOption;

// A flash card. Its three sides are held in the local rich-text form; the
// "question", "answer" and "crib" properties read and write the server form.
// Both directions depend on the card type, so readers set "type" and
// "vocabCard" before the texts (see the class info).
class KVFileCard : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_CLASSINFO("KVFillFirst", "type,vocabCard")
    Q_PROPERTY(qint64 cloudID READ getFilecardCloudID WRITE setFilecardCloudID)
    Q_PROPERTY(qint64 lastModified READ getLastModifiedMSecondsSince1970 WRITE setLastModifiedFromMSecondsSince1970)
    Q_PROPERTY(int orderID READ getOrderId WRITE setOrderId)
    Q_PROPERTY(bool shared READ getShared WRITE setShared)
    Q_PROPERTY(bool shareable READ getShareable WRITE setShareable)
    Q_PROPERTY(QString type READ getFilecardTypeForJSON WRITE setFilecardTypeForJSON)
    Q_PROPERTY(QString crib READ getSyncPreparedCrib WRITE setSyncPreparedCrib)
    Q_PROPERTY(QString question READ getSyncPreparedQuestion WRITE setSyncPreparedQuestion)
    Q_PROPERTY(QString answer READ getSyncPreparedAnswer WRITE setSyncPreparedAnswer)
    Q_PROPERTY(qint64 lesson_ref READ getLessonCloudID WRITE setLessonCloudID)
    Q_PROPERTY(QString status READ getStatusForJSON WRITE setStatusForJSON)
    Q_PROPERTY(qint64 expirationDate READ getExpirationDateForJSON WRITE setExpirationDateForJSON)
    Q_PROPERTY(QString userCardID READ getUserCardID WRITE setUserCardID)
    Q_PROPERTY(int maxAllowedMCAnswer READ getMaxAllowedMCAnswer WRITE setMaxAllowedMCAnswer)
    Q_PROPERTY(QString displayType READ getDisplayTypeForJSON WRITE setDisplayTypeForJSON)
    Q_PROPERTY(bool pretendPossibleAnswers READ getPretendPossibleAnswers WRITE setPretendPossibleAnswers)
    Q_PROPERTY(bool casesensitive READ getCasesensitive WRITE setCasesensitive)
    Q_PROPERTY(bool vocabCard READ getVocabCard WRITE setVocabCard)

public:
    // Keys of the short-text cache.
    enum TextKey { TitleKey = 0, QuestionKey = 1, AnswerKey = 2, CribKey = 3 };

    enum InitialState { DefaultLearningState, NoLearningState };

    explicit KVFileCard(QObject* parent = nullptr);
    // NoLearningState: for a loader that sets the stored states and statistics at once.
    KVFileCard(QObject* parent, InitialState state);
    // The states and statistics of a card never learnt: box 1 for every method.
    static QList<KVFilecardLearningMethod> initialLearningRecords(int cardId);
    static KVFilecardStatistics initialStatistics();
    // Takes over the other card's fields and copies of its input items (same
    // UUIDs); keeps this card's options, learning states and statistics.
    KVFileCard& operator=(const KVFileCard& other);
    ~KVFileCard() override;

    void copy(const KVFileCard& other);

    const QString& getTitle() const;
    bool setTitle(const QString& title);
    const QString& getQuestion() const;
    bool setQuestion(const QString& question);
    const QString& getAnswer() const;
    bool setAnswer(const QString& answer);
    const QString& getCrib() const;
    bool setCrib(const QString& crib);

    QString getPlainTextQuestion() const;
    QString getPlainTextAnswer() const;
    QString getPlainTextCrib() const;
    QString getShortPlainTextQuestion() const;
    QString getShortPlainTextAnswer() const;
    QString getShortPlainTextCrib() const;
    QString getShortPlainTextTitle() const;

    QString getSyncPreparedQuestion() const;
    bool setSyncPreparedQuestion(const QString& serverHtml);
    QString getSyncPreparedAnswer() const;
    bool setSyncPreparedAnswer(const QString& serverHtml);
    QString getSyncPreparedCrib() const;
    bool setSyncPreparedCrib(const QString& serverHtml);
    // True once a side of the card or of one of its options could not be
    // converted between the forms; such a card is neither stored from the
    // server form nor sent in it.
    bool sideConversionFailed() const;

    KVConnection::FilecardType getFilecardType() const;
    void setFilecardType(KVConnection::FilecardType type);
    bool getVocabCard() const;
    // False turns only a vocabulary card back into a text card.
    void setVocabCard(bool vocabulary);
    QString getFilecardTypeForJSON() const;
    void setFilecardTypeForJSON(const QString& typeName);
    KVConnection::DisplayType getDisplayType() const;
    bool setDisplayType(KVConnection::DisplayType displayType);
    QString getDisplayTypeForJSON() const;
    void setDisplayTypeForJSON(const QString& typeName);

    // The card owns its options and input items and deletes them in clear().
    QList<KVMultipleChoiceOption*>& getOptions();
    const QList<KVMultipleChoiceOption*>& getOptions_const() const;
    bool addOption(KVMultipleChoiceOption* option);
    bool removeOption(KVMultipleChoiceOption* option);
    KVMultipleChoiceOption* getOption(int index) const;
    QList<KVAnswerInputItem*>& getItems();
    const QList<KVAnswerInputItem*>& getItems_const() const;
    bool addItem(KVAnswerInputItem* item);
    KVAnswerInputItem* getItemByUuid(const QString& uuid) const;

    QList<KVFilecardLearningMethod>& getLearningMethod();
    void setLearningMethod(const QList<KVFilecardLearningMethod>& learningMethods);
    // States as a loader read them; their records are made when first asked for.
    void setLearningStateValues(const QVector<KVLearningStateValues>& states);
    // Only the state under one method (null: none), as a lesson's table lists
    // its cards; the whole states are read when another method's state or a
    // record is asked for (callers of many cards: KVDatabase::loadFilecardLearningStates).
    void setListedLearningState(int methodId, const KVLearningStateValues* state);
    bool learningStatesListed() const;
    bool learningStatesListedUnder(int methodId) const;
    bool getFilecardLearningMethod(const KVLearningMethod& method, KVFilecardLearningMethod*& record);
    int getBoxNr(const KVLearningMethod& method) const;
    void setBoxNr(int box, const KVLearningMethod& method);
    void setLearnEngineActivationStatus(bool active, int methodId);
    bool getLearnEngineActivationStatus(int methodId) const;
    void setFilecardLearnMethodLastLearnedDate(int methodId);
    void getFilecardLearnMethodLastLearnedDate(int methodId, QDateTime& lastLearned) const;

    QList<KVFilecardStatistics>& getStatistics();
    void setStatistics(const QList<KVFilecardStatistics>& statistics);
    bool getStatistics(KVDeviceEntity& device, KVFilecardStatistics*& record);

    // A listed card reads its user data row at the first call.
    KVFilecardUserdata* getFilecardUserdata();
    void setFilecardUserdata(KVFilecardUserdata& userdata);
    // The favourite flag, read without the rest of the user data.
    bool isFavourite() const;
    // A card of a lesson's table listed with its favourite flag only (callers
    // of many cards complete them with KVDatabase::loadFilecardUserdataOfListed).
    void setListedFavourite(bool favourite);
    bool userdataListed() const;

    int getOrderId() const;
    void setOrderId(int orderId);
    // The order id the card's row holds, as last read or written; -1 while
    // the card has no row. The table's numbering in memory is not stored.
    int getStoredOrderId() const;
    void setStoredOrderId(int orderId);
    int getLessonForeignKey() const;
    int getLessonForeignKey_const() const;
    void setLessonForeignKey(int lessonId);
    qint64 getFilecardCloudID() const;
    bool setFilecardCloudID(qint64 cloudID);
    qint64 getLessonCloudID() const;
    bool setLessonCloudID(qint64 cloudID);
    bool getShared() const;
    bool setShared(bool shared);
    bool getShareable() const;
    bool setShareable(bool shareable);
    QDateTime getTimeStamp() const;
    bool setTimeStamp(const QDateTime& timeStamp);
    QDateTime getExpirationDate() const;
    bool setExpirationDate(const QDateTime& expirationDate);
    qint64 getExpirationDateForJSON() const;
    void setExpirationDateForJSON(qint64 milliseconds);
    QString getUserCardID() const;
    bool setUserCardID(const QString& userCardID);
    int getMaxAllowedMCAnswer() const;
    bool setMaxAllowedMCAnswer(int maximum);
    bool getPretendPossibleAnswers() const;
    bool setPretendPossibleAnswers(bool pretend);
    bool getCasesensitive() const;
    bool setCasesensitive(bool caseSensitive);

    // Makes this new card a stored copy of source in the lesson, with its own
    // gap UUIDs and media names. False when the card could not be stored,
    // or a medium could not be copied; the card and its media are then
    // deleted again.
    [[nodiscard]] bool copyContent(KVFileCard* source, unsigned int lessonId);

    // A card of the card table may be listed before its sides, options and
    // media are read; such a card holds only what its row shows and sorts by
    // and must not be stored. Its getters of sides, options and stored fields
    // read them at the first call, and its type with its row's details;
    // callers of many cards load them at once with KVDatabase::loadFilecardSides.
    // While its sides cannot be read, the setters that need them change
    // nothing and return false.
    bool sidesLoaded() const;
    void setSidesLoaded(bool loaded);
    bool rowDetailsKnown() const;
    // The type and stored plain texts; for a multiple-choice card the answer
    // is its first option's, null when it has none.
    void setRowDetails(KVConnection::FilecardType type, const QString& plainQuestion, const QString& plainAnswer);
    // The one-line text of the first option, null for a card without options.
    QString getFirstOptionPlainText() const;
    // Renders the LaTeX formulas of a stored card into formula media of the
    // card and refers to them from its texts. False when a side's formulas
    // could not be looked at; that side stays as it was.
    [[nodiscard]] bool convertFormulasToLocal();

    // Empties options, input items (deleting them), learning states and
    // statistics and the user data's notes; the texts stay.
    void clear() override;

    static constexpr int ShortTitleLength = 300;

private:
    void addInitialLearningState();
    void addDueInitialStatistics();
    void deleteItems();
    void copyTextsAndFlags(KVFileCard* source);
    void copyClozeItems(const KVFileCard* source);
    void copyOptions(const KVFileCard* source);
    using SideRewrite = std::function<void(QString&)>;
    // Question, crib, then the answer or, for a multiple-choice card, each
    // option's answer and explanation; withChoiceCardAnswer adds the unused
    // answer of a multiple-choice card.
    void rewriteSides(const SideRewrite& rewrite, bool withChoiceCardAnswer);
    void removeVideoReferences();
    bool pasteMedia(KVFileCard* source, int lessonId);
    bool pasteMedium(KVMedia* medium, int lessonId, QStringList& copiedAudioFiles);
    QString pastedMediaName(const QString& oldName, const QString& freshName) const;
    void replaceMediaName(const QString& oldName, const QString& newName);
    void undoPaste(const QStringList& copiedAudioFiles);
    static bool copyAudioFile(const QString& oldName, const QString& newName, QStringList& copiedAudioFiles);
    QString toServerForm(const QString& localHtml) const;
    QString cachedShortText(TextKey key) const;
    bool completeSides() const;
    void completeRowDetails() const;
    void completeLearningStates() const;
    bool findLearningState(int methodId, KVLearningStateValues& state) const;
    void completeUserdata();
    KVFilecardLearningMethod* learningMethodRecord(int methodId);

    QString m_title;
    QString m_answer;
    QString m_question;
    QString m_crib;
    KVConnection::FilecardType m_type = KVConnection::FilecardTypeText;
    KVConnection::DisplayType m_displayType = KVConnection::DisplayTypeCloze;
    bool m_pretendPossibleAnswers = false;
    bool m_caseSensitive = false;
    int m_lessonForeignKey = 0;
    int m_orderId = 0;
    int m_storedOrderId = -1;
    bool m_shared = false;
    QDateTime m_timeStamp;
    QDateTime m_expirationDate;
    mutable QMap<int, QString> m_shortTextCache;
    QList<KVMultipleChoiceOption*> m_options;
    QList<KVAnswerInputItem*> m_items;
    qint64 m_filecardCloudID = 0;
    qint64 m_lessonCloudID = 0;
    bool m_shareable = true;
    QList<KVFilecardStatistics> m_statistics;
    bool m_initialStatisticsDue = false;
    KVCardLearningStates m_learningStates;
    // Made at the first call: a large lesson's table lists many cards whose
    // user data no one asks for.
    std::unique_ptr<KVFilecardUserdata> m_pUserdata;
    bool m_userdataListed = false;
    bool m_listedFavourite = false;
    QString m_userCardID;
    int m_maxAllowedMCAnswer = 0;
    KVCardSideForm m_sideForm;
    bool m_sidesLoaded = true;
    bool m_rowDetailsKnown = false;
    mutable bool m_completing = false;
    QString m_rowPlainQuestion;
    QString m_rowPlainAnswer;
};
