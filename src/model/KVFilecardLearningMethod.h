/*
 * Declares the learning state as a QObject whose values can be read and written by property name.
 * The properties carry integers in place of objects: lastLearned is in milliseconds since 1970 and
 * method_ref is the method's ID. The card is referred to by its cloud ID in card_ref, while its
 * local ID and the cloud ID of the state itself have no property in this class.
 */
#pragma once

#include <QDateTime>

#include "KVBusinessLogicObject.h"
#include "KVLearningMethod.h"

// A card's learning state under one learn method: box, last learned, active flag.
class KVFilecardLearningMethod : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_PROPERTY(int currentBox READ getCurrentBox WRITE setCurrentBox)
    Q_PROPERTY(qint64 lastModified READ getLastModifiedMSecondsSince1970 WRITE setLastModifiedFromMSecondsSince1970)
    Q_PROPERTY(qint64 lastLearned READ getLastLearnedMSecondsSince1970 WRITE setLastLearnedFromMSecondsSince1970)
    Q_PROPERTY(int method_ref READ getLearningMethodFromInt WRITE setLearningMethodFromInt)
    Q_PROPERTY(qint64 card_ref READ getFilecardCloudID WRITE setFilecardCloudID)
    Q_PROPERTY(QString status READ getStatusForJSON WRITE setStatusForJSON)
    Q_PROPERTY(bool activated READ isActive WRITE setActive)

public:
    // Starts in box 1, inactive and with no last learned time.
    explicit KVFilecardLearningMethod(QObject* parent = nullptr);
    KVFilecardLearningMethod(int box, const QDateTime& lastLearned, const KVLearningMethod& method, bool active,
                             QObject* parent = nullptr);
    // The copy becomes a child of the source's Qt parent.
    KVFilecardLearningMethod(const KVFilecardLearningMethod& other);
    // Written by hand because QObject itself cannot be copied.
    KVFilecardLearningMethod& operator=(const KVFilecardLearningMethod& other);
    ~KVFilecardLearningMethod() override;

    // Has no check for self-copy, unlike operator=, which tests for it before calling this.
    void copy(const KVFilecardLearningMethod& other);

    int getCurrentBox() const;
    void setCurrentBox(int box);
    // The reference points into this object: it ends with it and changes with the next setter
    // call.
    const QDateTime& getLastLearned() const;
    void setLastLearned(const QDateTime& lastLearned);
    qint64 getLastLearnedMSecondsSince1970() const;
    void setLastLearnedFromMSecondsSince1970(qint64 milliseconds);
    const KVLearningMethod& getLearningMethod() const;
    void setLearningMethod(const KVLearningMethod& method);
    int getLearningMethodFromInt() const;
    void setLearningMethodFromInt(int methodId);
    bool isActive() const;
    void setActive(bool active);
    int getFK_Filecard() const;
    void setFK_Filecard(int cardId);
    qint64 getFilecardCloudID() const;
    void setFilecardCloudID(qint64 cloudID);
    qint64 getFilecardLearningMethodCloudID() const;
    void setFilecardLearningMethodCloudID(qint64 cloudID);

    void clear() override;

private:
    int m_currentBox = 1;
    // Null until set, so isValid() is false for a card not yet given a time.
    QDateTime m_lastLearned;
    KVLearningMethod m_learningMethod;
    bool m_active = false;
    // Local ID of the card, kept apart from its cloud ID below; setting one does not change the
    // other.
    int m_filecardId = 0;
    qint64 m_filecardCloudID = 0;
    qint64 m_cloudID = 0;
};
