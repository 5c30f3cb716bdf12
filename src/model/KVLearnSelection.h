#pragma once

#include <QList>
#include <QVariant>

#include "KVBusinessLogicObject.h"

// A stored choice of lessons of one category, learnt together with one learn
// method. Locally the lessons are local ids; on the wire only server ids go.
class KVLearnSelection : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 lastModified READ getLastModifiedMSecondsSince1970 WRITE setLastModifiedFromMSecondsSince1970)
    Q_PROPERTY(QString status READ getStatusForJSON WRITE setStatusForJSON)
    Q_PROPERTY(int method_ref READ getLearningMethodId WRITE setLearningMethodId)
    Q_PROPERTY(qint64 category_ref READ getCategoryCloudID WRITE setCategoryCloudID)
    Q_PROPERTY(QList<QVariant> selectedLessons_ref READ getLessonCloudIDsAsVariant WRITE setLessonCloudIDsAsVariant)

public:
    explicit KVLearnSelection(QObject* parent = nullptr);
    KVLearnSelection(const KVLearnSelection& other);
    ~KVLearnSelection() override;

    QList<int> getLessonIDs() const;
    void appendLessonId(int lessonId);
    int getLessonIdCount() const;
    int getLessonId(int index) const;
    QList<qint64> getLessonCloudIDs() const;
    void appendLessonCloudId(qint64 cloudID);
    void setLessonCloudIDs(const QList<qint64>& cloudIDs);
    QList<QVariant> getLessonCloudIDsAsVariant() const;
    // An element that is no number becomes 0.
    void setLessonCloudIDsAsVariant(const QList<QVariant>& cloudIDs);

    int getCategoryId() const;
    void setCategoryId(int categoryId);
    qint64 getCategoryCloudID() const;
    void setCategoryCloudID(qint64 cloudID);
    int getLearningMethodId() const;
    void setLearningMethodId(int methodId);
    int getPrimaryKey() const;
    void setPrimaryKey(int id);

    void clear() override;

private:
    QList<int> m_lessonIds;
    QList<qint64> m_lessonCloudIds;
    int m_categoryId = 0;
    int m_learningMethodId;
    qint64 m_categoryCloudID = 0;
};
