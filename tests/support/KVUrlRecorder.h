#pragma once

#include <QList>
#include <QObject>
#include <QStringList>
#include <QUrl>

// Takes the addresses the program hands to the system browser for the given
// schemes while it lives (QDesktopServices URL handlers).
class KVUrlRecorder : public QObject
{
    Q_OBJECT

public:
    explicit KVUrlRecorder(const QStringList& schemes);
    ~KVUrlRecorder() override;

    QList<QUrl> urls;

public slots:
    void record(const QUrl& url);

private:
    QStringList m_schemes;
};
