/*
 * Declares a lesson as a node in a tree, with one list for its cards and one for its sub-lessons.
 * Its data can be reached in two ways: by name through the Qt properties, or through ordinary C++
 * accessors, some of which have no property. Category and parent are each referred to twice, by an
 * int foreign key and by a 64-bit cloud ID, and only the cloud IDs are properties. Both lists are
 * also handed out by reference, so callers can change them directly as well as through the add,
 * insert and remove methods.
 */
#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include "KVBusinessLogicObject.h"
#include "KVBusinessLogicObjectList.h"
#include "KVConnection.h"

// A forward declaration is enough for the pointers and list references below; code that calls
// methods on a card must include the card's own header.
class KVFileCard;

// A lesson of the content tree; owns its sub-lessons and its loaded cards.
// A multimedia lesson stands for one medium instead of cards.
class KVLesson : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ getTitle WRITE setTitle)
    Q_PROPERTY(qint64 cloudID READ getLessonCloudID WRITE setLessonCloudID)
    Q_PROPERTY(qint64 learnGroup READ getLearnGroup WRITE setLearnGroup)
    Q_PROPERTY(qint64 learnGroupExam READ getLearnGroupExam WRITE setLearnGroupExam)
    Q_PROPERTY(qint64 lastModified READ getLastModifiedMSecondsSince1970 WRITE setLastModifiedFromMSecondsSince1970)
    Q_PROPERTY(int orderID READ getOrderId WRITE setOrderId)
    Q_PROPERTY(qint64 category_ref READ getCategoryCloudID WRITE setCategoryCloudID)
    Q_PROPERTY(qint64 parent_ref READ getParentLessonCloudID WRITE setParentLessonCloudID)
    Q_PROPERTY(QString status READ getStatusForJSON WRITE setStatusForJSON)
    // The multimedia flag, not the media type.
    Q_PROPERTY(bool mediaType READ isMultimediaLesson WRITE setMultimediaLesson)
    Q_PROPERTY(QString mediaName READ getAccordingMediaName WRITE setAccordingMediaName)
    Q_PROPERTY(QString xmlUniqueMediaName READ getXMLUniqueMediaName WRITE setXMLUniqueMediaName)
    Q_PROPERTY(QString originalMediaName READ getOriginalMediaName WRITE setOriginalMediaName)
    Q_PROPERTY(QString userLessonID READ getUserLessonID WRITE setUserLessonID)
    Q_PROPERTY(qint64 expirationDate READ getExpirationDateForJSON WRITE setExpirationDateForJSON)

public:
    explicit KVLesson(QObject* parent = nullptr);
    ~KVLesson() override;

    // Returns a reference into the lesson, so copy the string if it has to outlive the lesson or a
    // later setTitle().
    const QString& getTitle() const;
    void setTitle(const QString& title);
    qint64 getLessonCloudID() const;
    void setLessonCloudID(qint64 cloudID);
    qint64 getLearnGroup() const;
    void setLearnGroup(qint64 learnGroup);
    qint64 getLearnGroupExam() const;
    void setLearnGroupExam(qint64 learnGroupExam);
    int getOrderId() const;
    void setOrderId(int orderId);
    qint64 getCategoryCloudID() const;
    void setCategoryCloudID(qint64 cloudID);
    qint64 getParentLessonCloudID() const;
    void setParentLessonCloudID(qint64 cloudID);
    bool isMultimediaLesson() const;
    void setMultimediaLesson(bool multimedia);
    QString getAccordingMediaName() const;
    // Media names become file names: a name that is not a plain file name is
    // refused and the old one kept.
    void setAccordingMediaName(const QString& mediaName);
    // Not const, because the first read stores the name it makes. Reading the xmlUniqueMediaName
    // property can therefore change the lesson, and a const lesson cannot be asked for this name.
    QString getXMLUniqueMediaName();
    void setXMLUniqueMediaName(const QString& mediaName);
    QString getOriginalMediaName() const;
    void setOriginalMediaName(const QString& originalMediaName);
    // This is not the writer behind the originalMediaName property; code that sets the property by
    // name goes through setOriginalMediaName().
    void setAccordingOriginalMediaName(const QString& originalMediaName);
    QString getUserLessonID() const;
    void setUserLessonID(const QString& userLessonID);
    QDateTime getExpirationDate() const;
    void setExpirationDate(const QDateTime& expirationDate);
    // This pair stands behind the expirationDate property and carries the date as a 64-bit number
    // of milliseconds, while C++ code uses the QDateTime pair above.
    qint64 getExpirationDateForJSON() const;
    void setExpirationDateForJSON(qint64 milliseconds);

    int getCategoryForeignKey() const;
    void setCategoryForeignKey(int categoryId);
    int getParentlessonForeignkey() const;
    void setParentlessonForeignkey(int parentLessonId);
    int getFilecardCount() const;
    void setFilecardCount(int count);
    KVConnection::KVMediaType getMediaType() const;
    void setMultimediaType(KVConnection::KVMediaType type);
    bool hasToBeReloaded() const;
    void setHasToBeReloaded(bool reload);

    KVBusinessLogicObjectList<KVFileCard>& getFileCards();
    // The separate name lets code holding a non-const lesson ask for the read-only list; with a
    // plain const overload the compiler would pick the mutable one there.
    const KVBusinessLogicObjectList<KVFileCard>& getFileCards_const() const;
    KVBusinessLogicObjectList<KVLesson>& getSubLessons();
    const KVBusinessLogicObjectList<KVLesson>& getSubLessons_const() const;
    bool hasFilecards() const;
    bool hasLessons() const;

    KVFileCard* createFileCard(const QString& title, const QString& question, const QString& answer,
                               const QString& crib, int index);
    int increaseFilecards();
    int decreaseFilecards();
    int addFilecard(KVFileCard* card);
    void insertFilecard(int index, KVFileCard* card);
    void removeFilecard(KVFileCard* card);
    // The argument type picks the overload: removeFilecard(0) means the card at position 0, since
    // the literal is an int, while removeFilecard(nullptr) calls the pointer version.
    void removeFilecard(int index);
    // Takes all of them out in one pass over the lesson's cards.
    void removeFilecards(const QList<KVFileCard*>& cards);
    // Takes a card's id, whereas insertFilecard() and removeFilecard() take a list index. Both are
    // plain ints, so the compiler does not notice when they are swapped.
    KVFileCard* getFilecard(int id);
    int getFilecardCountForFavourites() const;

    KVLesson* createSubLesson(const QString& title);
    void addLesson(KVLesson* lesson);
    void addLessonRenamingNeihghbouredLessons(KVLesson* lesson);
    void removeLesson(KVLesson* lesson);
    void updateOrderIdsOfAllSublessons();

    bool isDirectChild(KVLesson* lesson);
    bool containsChildRecursive(KVLesson* lesson);
    bool containsFilecardsRecursive(const QList<KVFileCard*>& cards) const;

    QString getDisplayTitle() const;

    // Stores the lesson under its own category and parent keys.
    [[nodiscard]] bool storeWithOwnKeys();
    // Numbers the lessons by their list position, marks each changed and stores it.
    static void renumberAndStore(KVBusinessLogicObjectList<KVLesson>& lessons);

    void clear() override;

private:
    bool isSameLesson(const KVLesson* other) const;
    bool holdsCard(const KVFileCard* card) const;

    QString m_title;
    int m_categoryForeignKey = 0;
    int m_parentLessonForeignKey = 0;
    qint64 m_categoryCloudID = 0;
    qint64 m_parentLessonCloudID = 0;
    // A field of its own beside m_fileCards, with its own setter. The two agree only as long as
    // the code that changes one keeps the other in step.
    int m_filecardCount = 0;
    int m_orderId = 0;
    KVBusinessLogicObjectList<KVFileCard> m_fileCards;
    KVBusinessLogicObjectList<KVLesson> m_subLessons;
    qint64 m_lessonCloudID = 0;
    qint64 m_learnGroup = 0;
    qint64 m_learnGroupExam = 0;
    bool m_multimediaLesson = false;
    bool m_hasToBeReloaded = false;
    QString m_mediaName;
    QString m_originalMediaName;
    // Has no property of its own: the property called mediaType carries the bool
    // m_multimediaLesson, so code that copies a lesson by its properties does not carry this value
    // over directly.
    KVConnection::KVMediaType m_multimediaType = KVConnection::KVMediaTypeInvalid;
    QString m_userLessonID;
    // Starts as an invalid QDateTime, so check isValid() before comparing it with another date.
    QDateTime m_expirationDate;
    // Made on the first read, so every reader of one lesson sees the same name.
    QString m_xmlUniqueMediaName;
};
