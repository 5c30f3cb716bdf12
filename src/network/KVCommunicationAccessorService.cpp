/*
 * Prepares the accessors that carry out server requests and keeps track of those still running.
 * prepareAcessor picks the class for the HTTP method, hands it the encryption switch, records it
 * and connects its completion signal to the controller's slot. The reply then goes straight from
 * the accessor to that controller, while the destruction of the accessor takes it off the list
 * here. Headers and parameters are filled separately, through setHardwareID and setUserID, into
 * maps the caller supplies.
 */
#include "KVCommunicationAccessorService.h"

#include <QMetaType>

#include "KVAnswerStatistics.h"
#include "KVCategory.h"
#include "KVCommunicationUserService.h"
#include "KVConfig.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDeviceEntity.h"
#include "KVErrorObj.h"
#include "KVFileCard.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardStatistics.h"
#include "KVFilecardUserdata.h"
#include "KVFilecardUserdataNote.h"
#include "KVLearnSelection.h"
#include "KVLearningHistory.h"
#include "KVLesson.h"
#include "KVMedia.h"
#include "KVNews.h"
#include "KVServerUrlProvider.h"
#include "KVServiceAccessorGet.h"
#include "KVServiceAccessorPost.h"
#include "KVServiceAccessorPut.h"
#include "KVSystemInformation.h"

namespace {
// The id setUserID looks up in the local database when the account service knows no cloud id.
const qlonglong FirstLocalUserId = 1;
}

KVCommunicationAccessorService::KVCommunicationAccessorService(QObject* parent)
    : QObject(parent)
{
    // Done in the constructor so that the type names are known before prepareAcessor can make a
    // connection.
    registerMetaTypes();
}

KVCommunicationAccessorService::~KVCommunicationAccessorService() = default;

// Queued signals and string-based connections find argument types by name, so each name must match
// the spelling used in the signatures. That is why the enumerations are registered without
// "KVConnection::". Qt accepts the same pair of type and name repeatedly, so building several
// services does no harm.
void KVCommunicationAccessorService::registerMetaTypes()
{
    qRegisterMetaType<KVLesson*>("KVLesson*");
    qRegisterMetaType<KVMedia*>("KVMedia*");
    qRegisterMetaType<KVLearningHistory*>("KVLearningHistory*");
    qRegisterMetaType<KVLearnSelection*>("KVLearnSelection*");
    qRegisterMetaType<KVConnection::LoginError>("LoginError");
    qRegisterMetaType<KVConnection::KVDeviceType>("KVDeviceType");
    qRegisterMetaType<QList<KVCategory*>>("KVCategoryList");
    qRegisterMetaType<QList<KVLesson*>>("KVLessonList");
    qRegisterMetaType<QList<KVFileCard*>>("KVFilecardList");
    qRegisterMetaType<QList<KVMedia*>>("KVMediaList");
    qRegisterMetaType<QList<KVDeviceEntity>>("KVDeviceList");
    qRegisterMetaType<QList<KVLearnSelection*>>("KVLearnselectionList");
    qRegisterMetaType<QList<KVFilecardLearningMethod*>>("KVFilecardLearningMethodList");
    qRegisterMetaType<QList<KVLearningHistory*>>("KVLearningHistoryList");
    qRegisterMetaType<QList<KVFilecardStatistics*>>("KVFilecardStatisticList");
    qRegisterMetaType<QList<KVFilecardUserdata*>>("KVFilecardUserdataList");
    qRegisterMetaType<QList<KVFilecardUserdataNote*>>("KVFilecardUserdataNoteList");
    qRegisterMetaType<KVConnection::KVObjectType>("KVObjectType");
    qRegisterMetaType<KVConnection::KVHttpAttribute>("KVHttpAttribute");
    qRegisterMetaType<KVConnection::KVFunctionType>("KVFunctionType");
    qRegisterMetaType<KVConnection::KVServiceAccessCode>("KVServiceAccessCode");
    qRegisterMetaType<QList<KVConfig*>>("KVConfigList");
    qRegisterMetaType<KVConfig*>("KVConfig*");
    qRegisterMetaType<QList<KVAnswerStatistics*>>("KVAnswerStatisticsList");
    qRegisterMetaType<KVNews>("KVNews");
    qRegisterMetaType<QList<KVNews>>("KVNewsList");
    qRegisterMetaType<KVErrorObj>("ErrorObject");
}

// The service is the parent of the accessor, while the controller receives the reply; the two may
// be different objects. If an accessor has not ended by itself, it is destroyed together with the
// service.
KVServiceAccessor* KVCommunicationAccessorService::prepareAcessor(KVConnection::KVRequestMethod method,
                                                                  KVCommunicationAccessorService* controller)
{
    KVServiceAccessor* accessor = nullptr;
    switch (method) {
    case KVConnection::KVRequestMethodGet:
        accessor = new KVServiceAccessorGet(this);
        break;
    case KVConnection::KVRequestMethodPost:
        accessor = new KVServiceAccessorPost(this);
        break;
    case KVConnection::KVRequestMethodPut:
        accessor = new KVServiceAccessorPut(this);
        break;
    // Leaves before anything is recorded or connected, so an unsupported method changes no state.
    default:
        return nullptr;
    }
    // Hands over the switch as it is now; a later setSecurityEnabled reaches only accessors
    // prepared after it.
    accessor->setSecurityEnabled(m_securityEnabled);
    // Recorded before the removal on destruction is connected. That removal only compares the
    // pointer, since the accessor is already being torn down, and finds nothing if
    // freeCurrentAccessor took the entry out earlier.
    m_currentAccessors.append(accessor);
    // An accessor ends itself after its final reply or its failure.
    connect(accessor, &QObject::destroyed, this, [this, accessor] { m_currentAccessors.removeAll(accessor); });
    makeConnectionsFromAccessorToController(accessor, controller);
    return accessor;
}

// The signatures are matched as text at run time: a misspelled type compiles, but Qt then only
// prints a warning and no reply arrives. Connecting the same pair twice would deliver each reply
// twice.
void KVCommunicationAccessorService::makeConnectionsFromAccessorToController(
    KVServiceAccessor* accessor, KVCommunicationAccessorService* controller)
{
    connect(accessor,
            SIGNAL(signalNetworkAccessCompleted(KVServiceAccessor*,KVHttpAttribute,QByteArray,KVFunctionType,
                                                QList<QNetworkReply::RawHeaderPair>)),
            controller,
            SLOT(slotNetworkAccessCompleted(KVServiceAccessor*,KVHttpAttribute,QByteArray,KVFunctionType,
                                            QList<QNetworkReply::RawHeaderPair>)));
}

// Needs the same signature texts as the connection. The accessor stays in m_currentAccessors and
// its request is not stopped; only the delivery to this controller ends.
void KVCommunicationAccessorService::disconnectFromAccessor(KVServiceAccessor* accessor,
                                                            KVCommunicationAccessorService* controller)
{
    disconnect(accessor,
               SIGNAL(signalNetworkAccessCompleted(KVServiceAccessor*,KVHttpAttribute,QByteArray,KVFunctionType,
                                                   QList<QNetworkReply::RawHeaderPair>)),
               controller,
               SLOT(slotNetworkAccessCompleted(KVServiceAccessor*,KVHttpAttribute,QByteArray,KVFunctionType,
                                               QList<QNetworkReply::RawHeaderPair>)));
}

// Takes the accessor off the list without deleting it. The result is false when it was not listed,
// for example on a second call.
bool KVCommunicationAccessorService::freeCurrentAccessor(KVServiceAccessor* accessor,
                                                         KVCommunicationAccessorService*)
{
    return m_currentAccessors.removeOne(accessor);
}

// Replaces a "hardwareID" entry that the map already holds; other headers stay.
void KVCommunicationAccessorService::setHardwareID(QHash<QString, QString>& headers)
{
    headers.insert(QStringLiteral("hardwareID"), KVSystemInformation::instance()->getUniqueSystemIdentifierAsString());
}

// Prefers the cloud id of the account service and asks the database only when that is empty. With
// no database either, the parameter is still inserted, with an empty value.
void KVCommunicationAccessorService::setUserID(QHash<QString, QString>& params)
{
    QString cloudId = KVCommunicationUserService::getInstance()->getUserCloudID();
    if (cloudId.isEmpty()) {
        if (KVDatabase* database = KVDAOService::getDatabase())
            cloudId = database->getUserCloudIDForLocalID(FirstLocalUserId);
    }
    params.insert(KVServerUrlProvider::ParamUserId, cloudId);
}

void KVCommunicationAccessorService::setSecurityEnabled(bool enabled)
{
    m_securityEnabled = enabled;
}

bool KVCommunicationAccessorService::isSecurityEnabled() const
{
    return m_securityEnabled;
}

int KVCommunicationAccessorService::getCurrentLegalVersion() const
{
    return m_currentLegalVersion;
}

void KVCommunicationAccessorService::setCurrentLegalVersion(int version)
{
    m_currentLegalVersion = version;
}

bool KVCommunicationAccessorService::getCurrentLegalVersionConfirmed() const
{
    return m_currentLegalVersionConfirmed;
}

void KVCommunicationAccessorService::setCurrentLegalVersionConfirmed(bool confirmed)
{
    m_currentLegalVersionConfirmed = confirmed;
}

// Returns a copy, so accessors that end during a loop over it do not disturb the loop. The
// pointers themselves do not keep an accessor alive, so they should not be stored.
QList<KVServiceAccessor*> KVCommunicationAccessorService::currentAccessors() const
{
    return m_currentAccessors;
}
