/*
 * Keeps one news item and lets it be copied like a value although it is a QObject. The copy
 * constructor and the assignment both go through copy(), so a new data field has to be added there
 * to survive either of them. Parent and signal connections belong to the single object and stay
 * behind.
 */
#include "KVNews.h"

#include "KVLanguageText.h"
#include "KVSettingsService.h"
#include "texts/model.h"

// The date starts at 1970-01-01 UTC, a valid QDateTime, where a default-constructed one would be
// invalid.
KVNews::KVNews(QObject* parent)
    : QObject(parent)
    , m_creationDate(QDateTime::fromMSecsSinceEpoch(0, Qt::UTC))
{
}

KVNews::KVNews(const KVNews& other)
    : QObject(nullptr)
{
    copy(other);
}

KVNews& KVNews::operator=(const KVNews& other)
{
    if (this != &other)
        copy(other);
    return *this;
}

KVNews::~KVNews() = default;

void KVNews::copy(const KVNews& other)
{
    m_newsTitle = other.m_newsTitle;
    m_newsBody = other.m_newsBody;
    m_creationDate = other.m_creationDate;
    m_cloudID = other.m_cloudID;
    m_languageShort = other.m_languageShort;
}

QString KVNews::getNewsTitle() const
{
    return m_newsTitle;
}

void KVNews::setNewsTitle(const QString& title)
{
    m_newsTitle = title;
}

QString KVNews::getNewsBody() const
{
    return m_newsBody;
}

void KVNews::setNewsBody(const QString& body)
{
    m_newsBody = body;
}

QDateTime KVNews::getCreationDate() const
{
    return m_creationDate;
}

void KVNews::setCreationDate(const QDateTime& creationDate)
{
    m_creationDate = creationDate;
}

qint64 KVNews::getCloudID() const
{
    return m_cloudID;
}

void KVNews::setCloudID(qint64 cloudID)
{
    m_cloudID = cloudID;
}

QString KVNews::getLanguage() const
{
    return m_languageShort;
}

void KVNews::setLanguageShort(const QString& languageShort)
{
    m_languageShort = languageShort;
}

QString KVNews::getNewsTitleWithDate() const
{
    const QString format = KVLanguageText::sys(KVTextId::NewsTitleDateFormat);
    const QString date = KVSettingsService::programLocale().toString(m_creationDate, format);
    // The date is put in front after arg() has run, so only the literal's own %1 is replaced:
    // "05.March" and "Title" give "05.March, Title".
    return date + QStringLiteral(", %1").arg(m_newsTitle);
}

bool KVNews::isValid() const
{
    // Date, cloud ID and language are not looked at; a title of blanks alone counts as filled.
    return !m_newsTitle.isEmpty() && !m_newsBody.isEmpty();
}
