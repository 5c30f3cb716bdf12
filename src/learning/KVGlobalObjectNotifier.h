#pragma once

#include <QByteArray>
#include <QMap>
#include <QMetaMethod>
#include <QObject>
#include <QString>

#include "KVNotificationEvents.h"

// Relays a few named events between objects that do not know each other:
// each event type stands for one signal of the notifier.
class KVGlobalObjectNotifier : public QObject
{
    Q_OBJECT

public:
    static KVGlobalObjectNotifier* instance();

    // method in the text form of SLOT(), e.g. "1slotFullscreen()".
    void connectForEvent(KVNotificationEvents::KVCustomEventType type, const QObject* receiver, const char* method,
                         Qt::ConnectionType connectionType);
    // The connection type is not needed to find the connection.
    void disconnectEvent(KVNotificationEvents::KVCustomEventType type, const QObject* receiver, const char* method,
                         Qt::ConnectionType connectionType);
    void postEvent(KVNotificationEvents::KVCustomEventType type);

    static QString getSignalFromEnumString(QString name);
    void findMetaMethodForSignalString(QByteArray& name, QMetaMethod& method);

signals:
    void signalVideoplayerIsLeavingFullscreen();
    void signalVideoplayerIsEnteringFullscreen();
    void signalVideoplayerQuitsAfterFullscreen();

private:
    KVGlobalObjectNotifier();

    QByteArray signalSignature(KVNotificationEvents::KVCustomEventType type) const;

    QMap<KVNotificationEvents::KVCustomEventType, QString> m_signalOfEvent;
};
