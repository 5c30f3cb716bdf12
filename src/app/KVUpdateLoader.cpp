#include "KVUpdateLoader.h"

#include <utility>

#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QtGlobal>

#include "KVDirectHttpClient.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVNetworkSettingsService.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSaveFile.h"
#include "KVServerUrlPolicy.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVSystemRegistryDAO.h"
#include "KVUpdate.h"
#include "KVUpdateFeedParser.h"
#include "texts/app-fixes.h"
#include "texts/app-updater.h"

namespace {
// The reply's own buffer: the network goes no further ahead of what is taken.
const qint64 ReadBufferSize = 1024 * 1024;
// A feed holds a few entries with their change logs.
const qint64 FeedBound = 4 * 1024 * 1024;
// The program's package is a few hundred megabytes.
const qint64 PackageBound = 1024LL * 1024 * 1024;
}

KVUpdateLoader::KVUpdateLoader(QObject* parent)
    : QObject(parent)
{
}

KVUpdateLoader::~KVUpdateLoader()
{
    releaseCurrentReply();
    deleteFoundUpdates();
}

void KVUpdateLoader::searchForUpdatesOnline()
{
    setType(UpdateLoaderTypeFeed);
    startDownloading(feedUrl());
}

QUrl KVUpdateLoader::feedUrl()
{
    const QString stored = KVRegistryDAOAccessor::instance()
                               ->getSystemRegistryDAO(PUBLIC_REGISTRY)
                               ->readFromSystemRegistry(KVLanguageText::sys(KVTextId::UpdateFeedUrlSetting), QVariant())
                               .toString();
    return QUrl(stored.isEmpty() ? KVLanguageText::ui(KVTextId::UpdateFeedUrl) : stored);
}

void KVUpdateLoader::startDownloadingLatestUpdate()
{
    setType(UpdateLoaderTypePackage);
    KVUpdate* latest = getLatestUpdate();
    if (!latest) {
        slotDidFinishDownloading(QNetworkReply::UnknownNetworkError);
        return;
    }
    startDownloading(latest->getHyperlink());
}

void KVUpdateLoader::startDownloading(const QUrl& url)
{
    m_latestError.clear();
    emitStatus(ResourcesRetrievalRunning);
    // A reply still running would otherwise report into the new download.
    releaseCurrentReply();
    if (!KVServerUrlPolicy::isAcceptable(url)) {
        fail(KVLanguageText::ui(KVTextId::UpdateUrlNotSecure).arg(url.toDisplayString()));
        return;
    }
    if (m_type == UpdateLoaderTypePackage && !openPackageFile()) {
        fail(KVLanguageText::sys(KVTextId::UpdatePackageNotOpened));
        return;
    }
    // Sent as every server request: our own client keeps to the reply's
    // framing and bounds the head, and the transfer time-out ends a silent
    // server or a head that trickles.
    KVNetworkSettingsService* network = KVNetworkSettingsService::instance();
    QNetworkRequest request(url);
    request.setTransferTimeout(network->transferTimeout());
    // Taken as sent: the package's length is checked against the announced
    // one, which a compressed transfer would not match.
    request.setRawHeader("Accept-Encoding", "identity");
    m_pCurrentReply = network->getDirectHttpClient()->send(QByteArrayLiteral("GET"), request, QByteArray());
    // Owned as the accessors' replies are.
    m_pCurrentReply->setParent(network->getAccessManagerPtr());
    // Read piece by piece: the feed into memory, the package into its file, each within its bound.
    m_pCurrentReply->setReadBufferSize(ReadBufferSize);
    connect(m_pCurrentReply, &QNetworkReply::metaDataChanged, this, &KVUpdateLoader::refuseAnnouncedOversize);
    connect(m_pCurrentReply, &QNetworkReply::readyRead, this, &KVUpdateLoader::takeArrivedBytes);
    connect(m_pCurrentReply, &QNetworkReply::downloadProgress, this, &KVUpdateLoader::slotDownloadingProgress);
    connect(m_pCurrentReply, &QNetworkReply::errorOccurred, this,
            qOverload<QNetworkReply::NetworkError>(&KVUpdateLoader::slotDidFinishDownloading));
    connect(m_pCurrentReply, &QNetworkReply::finished, this,
            qOverload<>(&KVUpdateLoader::slotDidFinishDownloading));
}

// Written whole or not at all: every start hands a present package to the
// installer, and an older one stays until the new one is complete.
bool KVUpdateLoader::openPackageFile()
{
    m_pPackageFile = std::make_unique<KVSaveFile>(KVSettingsService::getProgramUpdateFilePath());
    return !m_pPackageFile->fileName().isEmpty() && m_pPackageFile->open(QIODevice::WriteOnly);
}

qint64 KVUpdateLoader::bound() const
{
    return m_type == UpdateLoaderTypeFeed ? FeedBound : PackageBound;
}

void KVUpdateLoader::refuseAnnouncedOversize()
{
    if (m_pCurrentReply->header(QNetworkRequest::ContentLengthHeader).toLongLong() > bound())
        stopDownloading(oversizeText());
}

void KVUpdateLoader::takeArrivedBytes()
{
    const QByteArray piece = m_pCurrentReply->readAll();
    m_received += piece.size();
    if (m_received > bound()) {
        stopDownloading(oversizeText());
        return;
    }
    if (!m_pPackageFile)
        m_feedBody += piece;
    else if (m_pPackageFile->write(piece) != piece.size())
        stopDownloading(KVLanguageText::sys(KVTextId::UpdatePackageNotWritten));
}

QString KVUpdateLoader::oversizeText() const
{
    return KVLanguageText::sys(m_type == UpdateLoaderTypeFeed ? KVTextId::UpdateFeedTooLarge
                                                               : KVTextId::UpdatePackageTooLarge)
        .arg(bound());
}

void KVUpdateLoader::stopDownloading(const QString& failure)
{
    releaseCurrentReply();
    fail(failure);
}

void KVUpdateLoader::parseXml(const QString& text)
{
    KVUpdateFeedParser parser;
    if (!parser.parse(text, m_foundUpdates)) {
        KVLogger::instance()->logError(parser.errorText());
        deleteFoundUpdates();
    }
}

KVUpdate* KVUpdateLoader::getLatestUpdate()
{
    KVSystemInformation* systemInformation = KVSystemInformation::instance();
    const long runningBuild = systemInformation->getInternalVersionNumber();
    // The newest build wins, whatever the order of the feed.
    KVUpdate* latest = nullptr;
    for (KVUpdate* update : qAsConst(m_foundUpdates)) {
        KVLogger::instance()->logNotice(QStringLiteral("Found: %1 Current: %2")
                                            .arg(update->getUpdateProgramVersion())
                                            .arg(systemInformation->getProgramVersion()));
        const long build = update->getInternalVersionNumber();
        if (build > runningBuild && (!latest || build > latest->getInternalVersionNumber()))
            latest = update;
    }
    return latest;
}

QList<KVUpdate*>* KVUpdateLoader::getFoundUpdates()
{
    return &m_foundUpdates;
}

QString& KVUpdateLoader::latestError()
{
    return m_latestError;
}

void KVUpdateLoader::setType(KVUpdateLoaderType type)
{
    m_type = type;
}

void KVUpdateLoader::abortNetworkAction()
{
    if (m_pCurrentReply)
        m_pCurrentReply->abort();
}

void KVUpdateLoader::slotDownloadingProgress(qint64 received, qint64 total)
{
    // The server need not announce the size (0 or -1): the share is unknown then.
    if (total <= 0)
        return;
    const int percent = static_cast<int>(static_cast<float>(received) / static_cast<float>(total) * 100.0f);
    emit signalProgressChanged(qBound(0, percent, 100));
}

void KVUpdateLoader::slotDidFinishDownloading(QNetworkReply::NetworkError error)
{
    QString text;
    if (error == QNetworkReply::UnknownNetworkError || !m_pCurrentReply)
        text = KVLanguageText::sys(KVTextId::UpdateNoUrlGiven);
    else
        text = m_pCurrentReply->errorString() + QStringLiteral(" (%1)").arg(static_cast<int>(error));
    releaseCurrentReply();
    fail(text);
}

void KVUpdateLoader::slotDidFinishDownloading()
{
    if (!m_pCurrentReply)
        return;
    takeArrivedBytes();
    if (!m_pCurrentReply)
        return;
    QString failure = httpStatusFailure(*m_pCurrentReply);
    if (failure.isEmpty() && m_type == UpdateLoaderTypePackage)
        failure = packageCompletenessFailure(*m_pCurrentReply, m_received);
    const QByteArray feedBody = std::exchange(m_feedBody, QByteArray());
    const std::unique_ptr<KVSaveFile> packageFile = std::move(m_pPackageFile);
    releaseCurrentReply();
    if (!failure.isEmpty())
        fail(failure);
    else if (m_type == UpdateLoaderTypeFeed)
        finishFeed(feedBody);
    else
        finishPackage(*packageFile);
}

void KVUpdateLoader::emitStatus(KVUpdateResourcesRetrievalStatus status)
{
    if (m_type == UpdateLoaderTypeFeed)
        emit signalDownloadingUpdateFeedStatusChanged(status);
    else
        emit signalDownloadingUpdatePackageStatusChanged(status);
}

void KVUpdateLoader::fail(const QString& error)
{
    m_latestError = error;
    KVLogger::instance()->logError(m_latestError);
    emitStatus(ResourcesRetrievalFailed);
}

void KVUpdateLoader::finishFeed(const QByteArray& body)
{
    KVLogger::instance()->logNotice(QStringLiteral("Finished downloading update."));
    parseXml(QString::fromUtf8(body));
    emitStatus(ResourcesRetrievalFinished);
}

void KVUpdateLoader::finishPackage(KVSaveFile& packageFile)
{
    if (!packageFile.commit()) {
        fail(KVLanguageText::sys(KVTextId::UpdatePackageNotWritten));
        return;
    }
    emitStatus(ResourcesRetrievalFinished);
}

QString KVUpdateLoader::httpStatusFailure(const QNetworkReply& reply)
{
    // A redirect or other non-success answer finishes without a network error,
    // but its body is no feed and no package.
    const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid() || (status.toInt() >= 200 && status.toInt() < 300))
        return QString();
    return KVLanguageText::ui(KVTextId::UpdateHttpStatusNotOk).arg(status.toInt());
}

QString KVUpdateLoader::packageCompletenessFailure(const QNetworkReply& reply, qint64 received)
{
    // Without an announced length a cut body is reported as finished (a closed
    // connection, or chunks that stop without the last one): it cannot be
    // told from a whole one.
    const QVariant announced = reply.header(QNetworkRequest::ContentLengthHeader);
    if (!announced.isValid())
        return KVLanguageText::sys(KVTextId::UpdatePackageLengthUnknown);
    if (announced.toLongLong() != received)
        return KVLanguageText::sys(KVTextId::UpdatePackageLengthMismatch).arg(received).arg(announced.toLongLong());
    return QString();
}

void KVUpdateLoader::releaseCurrentReply()
{
    if (!m_pCurrentReply)
        return;
    QNetworkReply* reply = m_pCurrentReply;
    m_pCurrentReply = nullptr;
    reply->disconnect(this);
    // Only a reply still on its way needs stopping; aborting one that has
    // already failed reports its failure a second time.
    if (reply->isRunning() && reply->error() == QNetworkReply::NoError)
        reply->abort();
    reply->deleteLater();
    // What came of it is dropped; an unfinished package file leaves nothing behind.
    m_pPackageFile.reset();
    m_feedBody = QByteArray();
    m_received = 0;
}

void KVUpdateLoader::deleteFoundUpdates()
{
    qDeleteAll(m_foundUpdates);
    m_foundUpdates.clear();
}
