#pragma once

#include <QList>

#include "KVBusinessLogicObject.h"

class KVFilecardUserdataNote;

// The user's own data on a card: the favourite flag and the notes, which it owns.
class KVFilecardUserdata : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 lastModified READ getLastModifiedMSecondsSince1970 WRITE setLastModifiedFromMSecondsSince1970)
    Q_PROPERTY(QString status READ getStatusForJSON WRITE setStatusForJSON)
    Q_PROPERTY(qint64 cloudID READ getCloudID WRITE setCloudID)
    Q_PROPERTY(qint64 card_ref READ getFilecardCloudID WRITE setFilecardCloudID)
    Q_PROPERTY(bool is_favourite READ isFavourite WRITE setFavourite)

public:
    explicit KVFilecardUserdata(QObject* parent = nullptr);
    // The copy has no Qt parent.
    KVFilecardUserdata(const KVFilecardUserdata& other);
    // Appends copies of other's notes to the notes already held.
    KVFilecardUserdata& operator=(const KVFilecardUserdata& other);
    ~KVFilecardUserdata() override;

    void copy(const KVFilecardUserdata& other);

    KVFilecardUserdataNote* createFilecardUserdataNote();
    KVFilecardUserdataNote* getFilecardUserdataNote(qint64 id) const;
    bool containsActiveNote() const;
    QList<KVFilecardUserdataNote*> getFilecardUserdataNotes() const;
    // Takes over the given notes; the notes held before are not deleted.
    void setFilecardUserdataNotes(QList<KVFilecardUserdataNote*>& notes);

    bool isFavourite() const;
    void setFavourite(bool favourite);
    qint64 getCloudID() const;
    void setCloudID(qint64 cloudID);
    qint64 getFilecardLocalID() const;
    void setFilecardLocalID(qint64 cardId);
    qint64 getFilecardCloudID() const;
    void setFilecardCloudID(qint64 cloudID);

    // Deletes the notes.
    void clear() override;

private:
    qint64 m_cloudID = 0;
    bool m_favourite = false;
    qint64 m_filecardLocalID = 0;
    qint64 m_filecardCloudID = 0;
    QList<KVFilecardUserdataNote*> m_notes;
};
