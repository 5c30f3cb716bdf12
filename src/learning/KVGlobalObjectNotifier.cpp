/*
 * Turns event types into signals of one shared object. The constructor maps each type to a signal
 * name; connecting and disconnecting build Qt's text form from it, while postEvent() looks the
 * name up in the meta-object and invokes it. The names are plain text, so a renamed signal must be
 * changed here too, or it fails only at run time.
 */
#include "KVGlobalObjectNotifier.h"

#include <QMetaObject>

KVGlobalObjectNotifier::KVGlobalObjectNotifier()
    : QObject(nullptr)
{
    m_signalOfEvent.insert(KVNotificationEvents::VideoplayerIsEnteringFullscreen,
                           QStringLiteral("signalVideoplayerIsEnteringFullscreen"));
    m_signalOfEvent.insert(KVNotificationEvents::VideoplayerIsLeavingFullscreen,
                           QStringLiteral("signalVideoplayerIsLeavingFullscreen"));
    m_signalOfEvent.insert(KVNotificationEvents::VideoplayerQuitsAfterFullscreen,
                           QStringLiteral("signalVideoplayerQuitsAfterFullscreen"));
}

KVGlobalObjectNotifier* KVGlobalObjectNotifier::instance()
{
    // Created on first use and living in the thread of that call, which decides how postEvent()
    // delivers.
    static KVGlobalObjectNotifier notifier;
    return &notifier;
}

QString KVGlobalObjectNotifier::getSignalFromEnumString(QString name)
{
    // The leading "2" is what the SIGNAL() macro puts before a signature, giving for example
    // "2signalVideoplayerIsLeavingFullscreen()".
    return QStringLiteral("2") + name + QStringLiteral("()");
}

QByteArray KVGlobalObjectNotifier::signalSignature(KVNotificationEvents::KVCustomEventType type) const
{
    return getSignalFromEnumString(m_signalOfEvent.value(type)).toLocal8Bit();
}

void KVGlobalObjectNotifier::connectForEvent(KVNotificationEvents::KVCustomEventType type, const QObject* receiver,
                                             const char* method, Qt::ConnectionType connectionType)
{
    const QByteArray signature = signalSignature(type);
    QObject::connect(this, signature.constData(), receiver, method, connectionType);
}

void KVGlobalObjectNotifier::disconnectEvent(KVNotificationEvents::KVCustomEventType type, const QObject* receiver,
                                             const char* method, Qt::ConnectionType)
{
    const QByteArray signature = signalSignature(type);
    QObject::disconnect(this, signature.constData(), receiver, method);
}

void KVGlobalObjectNotifier::findMetaMethodForSignalString(QByteArray& name, QMetaMethod& method)
{
    const QMetaObject* meta = metaObject();
    for (int index = 0; index < meta->methodCount(); ++index) {
        // The name is compared without parameters. With no match, method stays as the caller
        // passed it.
        if (meta->method(index).name() == name)
            method = meta->method(index);
    }
}

void KVGlobalObjectNotifier::postEvent(KVNotificationEvents::KVCustomEventType type)
{
    QByteArray name = m_signalOfEvent.value(type).toLocal8Bit();
    QMetaMethod method;
    findMetaMethodForSignalString(name, method);
    // A type without an entry gives an empty name and no valid method, so nothing is sent. From
    // another thread the call is queued to the notifier's own.
    if (method.isValid())
        method.invoke(this, Qt::AutoConnection);
}
