/*
 * Models one category as a synchronised record and as the owner of its top-level lessons. The Qt
 * properties map to the accessors below, so that generic readers and writers reach the fields by
 * name. The lessons are not a property and are reached only through the methods.
 */
#pragma once

#include <QString>

#include "KVBusinessLogicObject.h"
#include "KVBusinessLogicObjectList.h"

// A forward declaration is enough, as the list holds pointers and its member functions are
// instantiated in KVBusinessLogicObjectList.cpp.
class KVLesson;

// A category of the user's content tree; owns its top-level lessons.
class KVCategory : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_PROPERTY(QString title READ getTitle WRITE setTitle)
    Q_PROPERTY(qint64 lastModified READ getLastModifiedMSecondsSince1970 WRITE setLastModifiedFromMSecondsSince1970)
    Q_PROPERTY(QString status READ getStatusForJSON WRITE setStatusForJSON)
    Q_PROPERTY(QString user_ref READ getUserCloudID WRITE setUserCloudID)
    Q_PROPERTY(qint64 cloudID READ getCategoryCloudID WRITE setCategoryCloudID)
    Q_PROPERTY(bool defaultCategory READ isDefaultCategory WRITE setIsDefaultCategory)
    Q_PROPERTY(bool commercialCategory READ isCommercialCategory WRITE setCommercialCategory)
    Q_PROPERTY(bool examCategory READ isExamCategory WRITE setExamCategory)
    Q_PROPERTY(QString userCategoryID READ getUserCategoryID WRITE setUserCategoryID)

public:
    explicit KVCategory(QObject* parent = nullptr);
    // A copy has no Qt parent and no lessons.
    KVCategory(const KVCategory& other);
    // Leaves this category's lessons as they are.
    KVCategory& operator=(const KVCategory& other);
    ~KVCategory() override;

    // Takes over the id as well, so the copy stands for the same stored record.
    void copy(const KVCategory& other);

    const QString& getTitle() const;
    void setTitle(const QString& title);
    QString getUserCloudID() const;
    void setUserCloudID(const QString& userCloudID);
    qint64 getCategoryCloudID() const;
    void setCategoryCloudID(qint64 cloudID);
    bool isDefaultCategory() const;
    void setIsDefaultCategory(bool isDefault);
    // True for commercial and for exam categories.
    bool isCommercialCategory() const;
    void setCommercialCategory(bool commercial);
    bool isExamCategory() const;
    void setExamCategory(bool exam);
    QString getUserCategoryID() const;
    void setUserCategoryID(const QString& userCategoryID);

    int getIsDeletable() const;
    void setCategoryIsDeletable(int isDeletable);
    // Overload for flags: true stores 1 and false 0, while the int version stores any number as
    // given.
    void setCategoryIsDeletable(bool isDeletable);
    bool isDeletable() const;
    bool hasToBeReloaded() const;
    void setHasToBeReloaded(bool reload);

    KVBusinessLogicObjectList<KVLesson>& getLessons();
    const KVBusinessLogicObjectList<KVLesson>& getLessonsConst() const;
    bool hasLessons() const;

    KVLesson* createLesson(const QString& title);
    // Gives the result of storing the lesson.
    [[nodiscard]] bool addLesson(KVLesson* lesson);
    void removeLesson(KVLesson* lesson);
    void updateLessonOrderIds();
    // Moves the lessons: other has none afterwards.
    void addLessonListFromCategory(KVCategory* other);

    QString getDisplayTitle() const;

    void clear() override;

private:
    bool hasLessonTitled(const QString& title) const;

    QString m_title;
    // 0 marks the default category, 1 a deletable one.
    int m_isDeletable = 1;
    // Built with this category as owner, so lessons added become its Qt children.
    KVBusinessLogicObjectList<KVLesson> m_lessons;
    QString m_userCloudID;
    qint64 m_categoryCloudID = 0;
    bool m_commercial = false;
    bool m_exam = false;
    bool m_hasToBeReloaded = false;
    QString m_userCategoryID;
};
