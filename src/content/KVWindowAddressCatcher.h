#pragma once

#include <QWebEnginePage>

#include "KVExternalLinkPolicy.h"

// The page of a window another page opens: it loads nothing, hands the first
// address it is sent to to the system when the reach allows that scheme, and
// then reports that the window is done.
class KVWindowAddressCatcher : public QWebEnginePage
{
    Q_OBJECT

public:
    KVWindowAddressCatcher(QWebEngineProfile* profile, KVExternalLinkPolicy::Reach reach, QObject* parent = nullptr);

signals:
    void signalAddressCaught(bool handedOn);

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    const KVExternalLinkPolicy::Reach m_reach;
    bool m_caught = false;
};
