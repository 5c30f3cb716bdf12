/*
 * Registers itself as the handler of each given scheme, collects the addresses opened through
 * QDesktopServices, and unregisters the schemes when destroyed.
 */
#include "KVUrlRecorder.h"

#include <QDesktopServices>

KVUrlRecorder::KVUrlRecorder(const QStringList& schemes)
    : m_schemes(schemes)
{
    for (const QString& scheme : m_schemes)
        QDesktopServices::setUrlHandler(scheme, this, "record");
}

KVUrlRecorder::~KVUrlRecorder()
{
    for (const QString& scheme : m_schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void KVUrlRecorder::record(const QUrl& url)
{
    urls.append(url);
}
