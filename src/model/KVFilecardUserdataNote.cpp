/*
 * Holds the note's text and order number with two references to its user data, one local and one
 * by cloud ID. Values are stored as given, without checking the text or looking up the references.
 * Copying takes over these values and the base class state through copy().
 */
#include "KVFilecardUserdataNote.h"

KVFilecardUserdataNote::KVFilecardUserdataNote(QObject* parent)
    : KVBusinessLogicObject(parent)
{
}

KVFilecardUserdataNote::KVFilecardUserdataNote(const KVFilecardUserdataNote& other)
    : KVBusinessLogicObject(nullptr)
{
    // The base starts without a parent, so whoever makes the copy has to delete it or give it a
    // parent.
    copy(other);
}

KVFilecardUserdataNote& KVFilecardUserdataNote::operator=(const KVFilecardUserdataNote& other)
{
    if (this != &other)
        copy(other);
    return *this;
}

KVFilecardUserdataNote::~KVFilecardUserdataNote() = default;

// The references are copied as they are, so the copy belongs to the same user data as its source
// until they are set anew. When the user data is copied as a whole, its ID is copied too and the
// link still matches.
void KVFilecardUserdataNote::copy(const KVFilecardUserdataNote& other)
{
    setID(other.getID());
    m_cloudID = other.m_cloudID;
    setModified(other.isModified());
    m_noteText = other.m_noteText;
    m_userdataLocalID = other.m_userdataLocalID;
    setLastModified(other.getLastModified());
    m_userdataCloudID = other.m_userdataCloudID;
    setStatus(other.getStatus());
    m_orderId = other.m_orderId;
}

qint64 KVFilecardUserdataNote::getCloudID() const
{
    return m_cloudID;
}

void KVFilecardUserdataNote::setCloudID(qint64 cloudID)
{
    m_cloudID = cloudID;
}

qint64 KVFilecardUserdataNote::getFilecardUserdataLocalID() const
{
    return m_userdataLocalID;
}

void KVFilecardUserdataNote::setFilecardUserdataLocalID(int userdataId)
{
    m_userdataLocalID = userdataId;
}

qint64 KVFilecardUserdataNote::getFilecardUserdataCloudID() const
{
    return m_userdataCloudID;
}

void KVFilecardUserdataNote::setFilecardUserdataCloudID(qint64 cloudID)
{
    m_userdataCloudID = cloudID;
}

QString KVFilecardUserdataNote::getNoteText() const
{
    return m_noteText;
}

void KVFilecardUserdataNote::setNoteText(const QString& text)
{
    m_noteText = text;
}

int KVFilecardUserdataNote::getOrderID() const
{
    return m_orderId;
}

void KVFilecardUserdataNote::setOrderID(int orderId)
{
    m_orderId = orderId;
}

void KVFilecardUserdataNote::clear()
{
}
