/*
 * Declares the user's note as a QObject whose text, order number, status, time stamp and cloud
 * references are properties. The property userdata_ref carries the cloud ID of the user data,
 * while the local ID is reached through its accessors alone.
 */
#pragma once

#include <QString>

#include "KVBusinessLogicObject.h"

// A note of the user on a card, as HTML of the note editor.
class KVFilecardUserdataNote : public KVBusinessLogicObject
{
    Q_OBJECT
    Q_PROPERTY(qint64 lastModified READ getLastModifiedMSecondsSince1970 WRITE setLastModifiedFromMSecondsSince1970)
    Q_PROPERTY(QString status READ getStatusForJSON WRITE setStatusForJSON)
    Q_PROPERTY(qint64 cloudID READ getCloudID WRITE setCloudID)
    Q_PROPERTY(qint64 userdata_ref READ getFilecardUserdataCloudID WRITE setFilecardUserdataCloudID)
    Q_PROPERTY(QString text READ getNoteText WRITE setNoteText)
    Q_PROPERTY(int orderID READ getOrderID WRITE setOrderID)

public:
    explicit KVFilecardUserdataNote(QObject* parent = nullptr);
    // The copy has no Qt parent.
    KVFilecardUserdataNote(const KVFilecardUserdataNote& other);
    // Keeps the target's own Qt parent; the values alone are taken over.
    KVFilecardUserdataNote& operator=(const KVFilecardUserdataNote& other);
    ~KVFilecardUserdataNote() override;

    // The source stays unchanged, and later edits of either note do not show in the other.
    void copy(const KVFilecardUserdataNote& other);

    qint64 getCloudID() const;
    void setCloudID(qint64 cloudID);
    qint64 getFilecardUserdataLocalID() const;
    void setFilecardUserdataLocalID(int userdataId);
    qint64 getFilecardUserdataCloudID() const;
    void setFilecardUserdataCloudID(qint64 cloudID);
    QString getNoteText() const;
    void setNoteText(const QString& text);
    int getOrderID() const;
    void setOrderID(int orderId);

    void clear() override;

private:
    // Cloud ID of the note itself, 0 until set.
    qint64 m_cloudID = 0;
    // Local ID of the user data the note belongs to, filled in when that object creates the note.
    qint64 m_userdataLocalID = 0;
    qint64 m_userdataCloudID = 0;
    QString m_noteText;
    int m_orderId = 0;
};
