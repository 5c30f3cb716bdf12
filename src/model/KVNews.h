#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QString>

// A news item of the server's news service; held by value in lists and signals.
class KVNews : public QObject
{
    Q_OBJECT

public:
    explicit KVNews(QObject* parent = nullptr);
    KVNews(const KVNews& other);
    KVNews& operator=(const KVNews& other);
    ~KVNews() override;

    void copy(const KVNews& other);

    QString getNewsTitle() const;
    void setNewsTitle(const QString& title);
    QString getNewsBody() const;
    void setNewsBody(const QString& body);
    QDateTime getCreationDate() const;
    void setCreationDate(const QDateTime& creationDate);
    qint64 getCloudID() const;
    void setCloudID(qint64 cloudID);
    QString getLanguage() const;
    void setLanguageShort(const QString& languageShort);

    // "05.March, Title" with the month name of the system locale.
    QString getNewsTitleWithDate() const;
    bool isValid() const;

private:
    QString m_newsTitle;
    QString m_newsBody;
    QDateTime m_creationDate;
    qint64 m_cloudID = 0;
    QString m_languageShort;
};

Q_DECLARE_METATYPE(KVNews)
