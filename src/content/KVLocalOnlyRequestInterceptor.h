#pragma once

#include <QString>
#include <QWebEngineUrlRequestInterceptor>

// Lets a hidden page load nothing from outside: only its own data: document,
// about: pages and, when a folder is given, local files inside that folder;
// on request also the blob: URLs that a page loaded from a local file makes.
class KVLocalOnlyRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT

public:
    explicit KVLocalOnlyRequestInterceptor(const QString& allowedFolder = QString(), QObject* parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo& info) override;
    bool isAllowed(const QUrl& url) const;
    void allowLocalBlobUrls();

private:
    QString m_allowedFolder;
    bool m_allowsLocalBlobUrls = false;
};
