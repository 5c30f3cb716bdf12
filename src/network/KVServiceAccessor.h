#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPair>
#include <QSslError>
#include <QString>

#include "KVConnection.h"
#include "KVIncomingMessageBodyDecryptionInterceptor.h"
#include "KVOutgoingMessageBodyDecryptionInterceptor.h"

class QIODevice;
class QNetworkRequest;
class QUrl;
class KVDirectHttpClient;
class KVErrorObj;

typedef KVConnection::KVHttpAttribute KVHttpAttribute;
typedef KVConnection::KVFunctionType KVFunctionType;

// Carries exactly one request to the server and reports its outcome: a usable
// reply (and each block of a streamed download) as signalNetworkAccessCompleted,
// a failure as an error object for KVErrorService. It deletes itself after the
// final reply or the failure, and closes and releases the reply and the
// upload device on every path.
class KVServiceAccessor : public QObject
{
    Q_OBJECT

public:
    KVServiceAccessor(QObject* parent, KVConnection::KVRequestMethod method);
    ~KVServiceAccessor() override;

    virtual void sendRequest(KVConnection::KVRequestServiceType serviceType, KVConnection::KVFunctionType functionType,
                             QHash<QString, QString> params, QHash<QString, QString> headers, QByteArray body) = 0;
    virtual void sendRequest(KVConnection::KVRequestServiceType serviceType, KVConnection::KVFunctionType functionType,
                             QHash<QString, QString> params, QHash<QString, QString> headers, QIODevice* body) = 0;
    virtual void printType() = 0;
    virtual KVConnection::KVRequestMethod getRequestMethod() const;
    // Throws KVException when the database version cannot be read.
    virtual void prepareNetworkRequest(QNetworkRequest& request, QUrl& url, QHash<QString, QString>& headers,
                                       KVConnection::KVFunctionType functionType);
    virtual void prepareSSLConfiguration();

    void setSecurityEnabled(bool enabled);
    bool isSecurityEnabled() const;
    void setModifiedSinceHeader(const QDateTime& time);
    void invalidateModifiedHeader();
    // For a caller that watches the transfer itself: the transport sets no time-out.
    void disableTransferTimeout();
    // Ends the request at once and silently: no reply and no error are reported.
    void abort();
    // Carried by the error object of a failure; see KVErrorObj::getRequestTag.
    void setRequestTag(const QString& tag);
    QString requestTag() const;

    // Accessors that exist in the process.
    static int liveAccessorCount();
    // The most bytes a JSON reply read whole may carry, and the card list's
    // own: a first synchronisation downloads every card in that one reply.
    // Tests scale them down.
    static void setJsonReplyBounds(qint64 jsonBound, qint64 cardListBound);
    // The most bytes of a medium's data, whole or in blocks; tests scale it down.
    static void setMediaDataReplyBound(qint64 bound);

    static const QByteArray HeaderFunctionType;

signals:
    void signalNetworkAccessCompleted(KVServiceAccessor* accessor, KVHttpAttribute code, const QByteArray& bytes,
                                      KVFunctionType functionType,
                                      const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs);
    void signalDownloadProgress(qint64 done, qint64 total);
    void signalDisconnectByteblockAvailable();
    void signalProgressUpdated(KVServiceAccessor* accessor, double progress);

public slots:
    void slotFinished();
    void slotSSLErrorOccured(QNetworkReply* reply, QList<QSslError> errors);
    void slotDownloadProgress(qint64 done, qint64 total);
    void slotUploadProgress(qint64 done, qint64 total);

protected:
    // The one sending path of the byte-array forms: encryption where the
    // function type asks for it, the request, and the reply's wiring.
    void sendBytes(KVConnection::KVRequestServiceType serviceType, KVConnection::KVFunctionType functionType,
                   const QHash<QString, QString>& params, QHash<QString, QString> headers, QByteArray body,
                   bool encryptBody);
    // The device forms: the device goes out as it is and is the accessor's from now on.
    void sendDevice(KVConnection::KVRequestServiceType serviceType, KVConnection::KVFunctionType functionType,
                    const QHash<QString, QString>& params, QHash<QString, QString> headers, QIODevice* device);

    // The function types whose device form sends; none unless a subclass says so.
    virtual bool sendsDevice(KVConnection::KVFunctionType functionType) const;
    // Called once the reply exists, before any of its data can arrive.
    virtual void connectBlockReading(KVConnection::KVFunctionType functionType, const QHash<QString, QString>& params);

    // Reports every byte the reply has now as one block of the given function
    // type, within the reply's bound.
    void reportAvailableBlock(KVConnection::KVFunctionType blockFunctionType);
    // The most bytes a reply may carry, read whole or handed on in blocks; 0 for no bound.
    virtual qint64 replyBodyBound(KVConnection::KVFunctionType functionType,
                                  const QHash<QString, QString>& params) const;
    // Whether the reply goes on in blocks as it arrives instead of being read whole.
    virtual bool handsOnInBlocks(KVConnection::KVFunctionType functionType,
                                 const QHash<QString, QString>& params) const;

    static bool isCloudExport(KVConnection::KVFunctionType functionType);

    static qint64 m_jsonReplyBound;
    static qint64 m_cardListReplyBound;
    static qint64 m_mediaDataReplyBound;

    QNetworkReply* m_pNetworkReply = nullptr;
    QIODevice* m_pUploadDevice = nullptr;

private:
    bool prepareRequestFor(KVConnection::KVRequestServiceType serviceType, KVConnection::KVFunctionType functionType,
                           const QHash<QString, QString>& params, QHash<QString, QString>& headers,
                           QNetworkRequest& request);
    QByteArray requestVerb() const;
    void adoptReply(QNetworkReply* reply, KVConnection::KVFunctionType functionType,
                    const QHash<QString, QString>& params);
    void boundReplyBody(qint64 bound, bool readWhole);
    void refuseOversizedReply(qint64 bound);
    // Disconnected first: the abort emits finished at once.
    void abortReply();
    void setRawHeaders(QNetworkRequest& request, QHash<QString, QString>& headers,
                       KVConnection::KVFunctionType functionType);
    static QByteArray authorization();
    static QByteArray registrationId();

    KVErrorObj* classifyFinishedReply(const QByteArray& body, int status, KVConnection::KVFunctionType functionType);
    bool decryptReplyBody(QByteArray& body, KVConnection::KVFunctionType functionType);
    void endStreamedTransfer(KVConnection::KVFunctionType functionType);
    void releaseUploadDevice();
    void releaseReply();
    void fail(KVErrorObj* error);
    static KVErrorObj* encryptionError(qint64 userTextId);
    static void logTlsError(const QSslError& error);

    KVConnection::KVRequestMethod m_requestMethod;
    QDateTime m_modifiedSince;
    bool m_securityEnabled = true;
    bool m_transferTimeoutEnabled = true;
    QString m_requestTag;
    // What came so far of a reply read whole; what went on of one handed on in blocks.
    QByteArray m_receivedBody;
    qint64 m_handedOnBytes = 0;
    qint64 m_replyBodyBound = 0;
    KVOutgoingMessageBodyDecryptionInterceptor m_outgoingInterceptor;
    KVIncomingMessageBodyDecryptionInterceptor m_incomingInterceptor;

    static int m_liveAccessors;
};

Q_DECLARE_METATYPE(KVServiceAccessor*)
