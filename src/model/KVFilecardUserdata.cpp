/*
 * Manages the favourite flag and a list of note pointers whose objects this class deletes. Notes
 * enter the list by creation, by copying from another object or by being handed over as a list,
 * and leave it in clear(), which the destructor also calls. Lookups walk the list from the front,
 * so its order decides between notes with equal IDs.
 */
#include "KVFilecardUserdata.h"

#include "KVFilecardUserdataNote.h"

KVFilecardUserdata::KVFilecardUserdata(QObject* parent)
    : KVBusinessLogicObject(parent)
{
}

KVFilecardUserdata::KVFilecardUserdata(const KVFilecardUserdata& other)
    : KVBusinessLogicObject(nullptr)
{
    copy(other);
}

KVFilecardUserdata& KVFilecardUserdata::operator=(const KVFilecardUserdata& other)
{
    if (this != &other)
        copy(other);
    return *this;
}

KVFilecardUserdata::~KVFilecardUserdata()
{
    // Runs before the QObject base deletes its children. A created note is also a Qt child, and
    // deleting it here takes it off the child list, so it is not deleted twice.
    clear();
}

void KVFilecardUserdata::copy(const KVFilecardUserdata& other)
{
    setID(other.getID());
    m_cloudID = other.m_cloudID;
    setModified(other.isModified());
    m_favourite = other.m_favourite;
    m_filecardLocalID = other.m_filecardLocalID;
    setLastModified(other.getLastModified());
    m_filecardCloudID = other.m_filecardCloudID;
    setStatus(other.getStatus());
    for (const KVFilecardUserdataNote* note : other.m_notes)
        m_notes.append(new KVFilecardUserdataNote(*note));
}

KVFilecardUserdataNote* KVFilecardUserdata::createFilecardUserdataNote()
{
    // The parent is set for Qt, and the list entry below is what lookups and clear() work on; both
    // are needed.
    auto* note = new KVFilecardUserdataNote(this);
    // Uses the ID held at this moment, so an object that gets its ID later has to pass it to its
    // notes again.
    note->setFilecardUserdataLocalID(getID());
    m_notes.append(note);
    return note;
}

KVFilecardUserdataNote* KVFilecardUserdata::getFilecardUserdataNote(qint64 id) const
{
    for (KVFilecardUserdataNote* note : m_notes) {
        if (note->getID() == id)
            return note;
    }
    return nullptr;
}

bool KVFilecardUserdata::containsActiveNote() const
{
    for (const KVFilecardUserdataNote* note : m_notes) {
        // Removed notes stay in the list with that status. Two notes both marked removed therefore
        // give false, just like an empty list.
        if (note->getStatus() != KVConnection::KVObjectStatusRemoved)
            return true;
    }
    return false;
}

QList<KVFilecardUserdataNote*> KVFilecardUserdata::getFilecardUserdataNotes() const
{
    // The list is a copy but the pointers lead to the same notes, which the caller must not
    // delete.
    return m_notes;
}

void KVFilecardUserdata::setFilecardUserdataNotes(QList<KVFilecardUserdataNote*>& notes)
{
    m_notes = notes;
}

bool KVFilecardUserdata::isFavourite() const
{
    return m_favourite;
}

void KVFilecardUserdata::setFavourite(bool favourite)
{
    m_favourite = favourite;
}

qint64 KVFilecardUserdata::getCloudID() const
{
    return m_cloudID;
}

void KVFilecardUserdata::setCloudID(qint64 cloudID)
{
    m_cloudID = cloudID;
}

qint64 KVFilecardUserdata::getFilecardLocalID() const
{
    return m_filecardLocalID;
}

void KVFilecardUserdata::setFilecardLocalID(qint64 cardId)
{
    m_filecardLocalID = cardId;
}

qint64 KVFilecardUserdata::getFilecardCloudID() const
{
    return m_filecardCloudID;
}

void KVFilecardUserdata::setFilecardCloudID(qint64 cloudID)
{
    m_filecardCloudID = cloudID;
}

void KVFilecardUserdata::clear()
{
    // Each pointer leaves the list before its note is deleted, so the list holds no dangling entry
    // and a second call finds it empty.
    while (!m_notes.isEmpty())
        delete m_notes.takeFirst();
}
