/*
 * Sets up the program's singletons and a new database so that a test finds a current user and two
 * stored cards. prepareMachine() works on settings shared by the whole process, while open()
 * creates what one fixture object owns. The pointers that database(), card() and otherCard() give
 * out stay with the fixture: they are null before open() and must not be used after close().
 */
#include "KVCardMediaFixture.h"

#include <QBuffer>
#include <QImage>
#include <QSettings>
#include <QUuid>

#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFixedPlatformIdentity.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVTestDatabase.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"

KVCardMediaFixture::KVCardMediaFixture() = default;

KVCardMediaFixture::~KVCardMediaFixture()
{
    // A test may have called close() itself: resetting an empty pointer does nothing.
    close();
}

QByteArray KVCardMediaFixture::pngBytes(const QSize& size, QColor colour)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

void KVCardMediaFixture::prepareMachine(const QString& user)
{
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
    // Nothing an earlier run left in the default settings may remain when the user is added below.
    QSettings().clear();
    KVSettingsService::addUser(user, QUuid::createUuid());
    KVUserSettingsService::setRegId(user, QStringLiteral("registration-1"));
}

bool KVCardMediaFixture::open(const QString& user)
{
    KVUserController::instance()->getCurrentUser()->setName(user);
    m_pDatabase = std::make_unique<KVTestDatabase>();
    m_pDatabase->create();
    m_pCard = std::make_unique<KVFileCard>();
    m_pOtherCard = std::make_unique<KVFileCard>();
    // The lesson goes in first, as both cards are stored under its id 3. The first failure skips
    // the rest and gives false.
    return m_pDatabase->execute("INSERT INTO KVLesson (id, title, fk_category) VALUES (3, 'L', 1)")
           && KVTestDatabase::facade()->storeFilecard(m_pCard.get(), 3, false)
           && KVTestDatabase::facade()->storeFilecard(m_pOtherCard.get(), 3, false);
}

// The cards go before the database that stores them.
void KVCardMediaFixture::close()
{
    m_pCard.reset();
    m_pOtherCard.reset();
    m_pDatabase.reset();
}

KVTestDatabase* KVCardMediaFixture::database() const
{
    return m_pDatabase.get();
}

KVFileCard* KVCardMediaFixture::card() const
{
    return m_pCard.get();
}

KVFileCard* KVCardMediaFixture::otherCard() const
{
    return m_pOtherCard.get();
}
