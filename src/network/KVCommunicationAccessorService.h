/*
 * Defines what a REST client class has to supply and what it gets ready-made. A subclass asks
 * prepareAcessor for an accessor, naming the controller that shall get the reply, and implements
 * slotNetworkAccessCompleted to receive it. The three response handlers take the same arguments as
 * that slot, so a reply can be passed on unchanged according to its request method. Sorting the
 * replies is up to the subclass.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QString>

#include "KVConnection.h"
#include "KVServiceAccessor.h"

// The base of the REST client: hands out one connected accessor per request,
// adds the identity header and the user-id parameter, keeps the switch for
// body encryption and the server's legal-version answer.
class KVCommunicationAccessorService : public QObject
{
    Q_OBJECT

public:
    explicit KVCommunicationAccessorService(QObject* parent = nullptr);
    ~KVCommunicationAccessorService() override;

    // Null for a method other than GET, POST and PUT.
    virtual KVServiceAccessor* prepareAcessor(KVConnection::KVRequestMethod method,
                                              KVCommunicationAccessorService* controller);
    // Adds to the caller's map, so it can be combined with headers set before.
    virtual void setHardwareID(QHash<QString, QString>& headers);
    virtual void setUserID(QHash<QString, QString>& params);
    // Ends the bookkeeping only; the accessor itself lives on.
    virtual bool freeCurrentAccessor(KVServiceAccessor* accessor, KVCommunicationAccessorService* controller);
    virtual void handleGetResponse(KVServiceAccessor* accessor, KVHttpAttribute code, const QByteArray& bytes,
                                   KVFunctionType functionType,
                                   const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs) = 0;
    virtual void handlePostResponse(KVServiceAccessor* accessor, KVHttpAttribute code, const QByteArray& bytes,
                                    KVFunctionType functionType,
                                    const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs) = 0;
    virtual void handlePutResponse(KVServiceAccessor* accessor, KVHttpAttribute code, const QByteArray& bytes,
                                   KVFunctionType functionType,
                                   const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs) = 0;

    void makeConnectionsFromAccessorToController(KVServiceAccessor* accessor,
                                                 KVCommunicationAccessorService* controller);
    // Undoes makeConnectionsFromAccessorToController for this one pair of accessor and controller.
    void disconnectFromAccessor(KVServiceAccessor* accessor, KVCommunicationAccessorService* controller);

    // Applies to accessors prepared afterwards; encryption is on by default.
    void setSecurityEnabled(bool enabled);
    bool isSecurityEnabled() const;
    int getCurrentLegalVersion() const;
    bool getCurrentLegalVersionConfirmed() const;
    void setCurrentLegalVersionConfirmed(bool confirmed);
    // Accessors handed out whose request has not ended.
    QList<KVServiceAccessor*> currentAccessors() const;

public slots:
    // Connected by its signature text, so a changed parameter list must also be changed in both
    // connection methods of the base.
    virtual void slotNetworkAccessCompleted(KVServiceAccessor* accessor, KVHttpAttribute code, const QByteArray& bytes,
                                            KVFunctionType functionType,
                                            const QList<QNetworkReply::RawHeaderPair>& rawHeaderPairs) = 0;

protected:
    // Protected, so that only subclasses record a version while everyone can read it.
    void setCurrentLegalVersion(int version);

private:
    static void registerMetaTypes();

    bool m_securityEnabled = true;
    bool m_currentLegalVersionConfirmed = false;
    // Stays -1 until a subclass sets a version.
    int m_currentLegalVersion = -1;
    // Refers to the accessors without owning them; they are children of the service that prepared
    // them.
    QList<KVServiceAccessor*> m_currentAccessors;
};
