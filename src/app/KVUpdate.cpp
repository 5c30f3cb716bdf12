/*
 * Holds the data of one update as plain values that the setters store unchecked. The version stays
 * in four strings, which are put together or turned into a number only when a getter asks for it.
 */
#include "KVUpdate.h"

KVUpdate::KVUpdate(QObject* parent)
    : QObject(parent)
{
}

KVUpdate::~KVUpdate() = default;

void KVUpdate::setTitle(const QString& title)
{
    m_title = title;
}

void KVUpdate::setHyperlinkToUpdate(const QUrl& hyperlink)
{
    m_hyperlink = hyperlink;
}

void KVUpdate::setDate(const QString& date)
{
    m_date = date;
}

void KVUpdate::setChangelog(const QString& changelog)
{
    m_changelog = changelog;
}

void KVUpdate::setUpdateProgramVersion(const QString& major, const QString& minor, const QString& release,
                                       const QString& internal)
{
    m_majorVersion = major;
    m_minorVersion = minor;
    m_releaseVersion = release;
    m_internalVersion = internal;
}

const QString& KVUpdate::getTitle() const
{
    return m_title;
}

const QUrl& KVUpdate::getHyperlink() const
{
    return m_hyperlink;
}

const QString& KVUpdate::getChangeLogAsHtml() const
{
    return m_changelog;
}

QString KVUpdate::getVersionNumberString() const
{
    // The arg() call with several strings fills all the places in one pass, so a "%1" inside a
    // component is not replaced again.
    return QStringLiteral("%1.%2.%3.%4").arg(m_majorVersion, m_minorVersion, m_releaseVersion, m_internalVersion);
}

long KVUpdate::getUpdateProgramVersion() const
{
    // Components "1", "2", "3" and "45" give 12345; if the joined text is not a number, toLong()
    // returns 0.
    return QStringLiteral("%1%2%3%4").arg(m_majorVersion, m_minorVersion, m_releaseVersion, m_internalVersion).toLong();
}

long KVUpdate::getInternalVersionNumber() const
{
    return m_internalVersion.toLong();
}
