#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

// One entry of the update feed: a program version with its package address
// and change log.
class KVUpdate : public QObject
{
    Q_OBJECT

public:
    explicit KVUpdate(QObject* parent = nullptr);
    ~KVUpdate() override;

    void setTitle(const QString& title);
    void setHyperlinkToUpdate(const QUrl& hyperlink);
    void setDate(const QString& date);
    void setChangelog(const QString& changelog);
    void setUpdateProgramVersion(const QString& major, const QString& minor, const QString& release,
                                 const QString& internal);

    const QString& getTitle() const;
    const QUrl& getHyperlink() const;
    const QString& getChangeLogAsHtml() const;
    QString getVersionNumberString() const;
    // The four components run together as one number; for the log only.
    long getUpdateProgramVersion() const;
    // The build number; 0 when the feed gave none or no number.
    long getInternalVersionNumber() const;

private:
    QString m_title;
    QUrl m_hyperlink;
    QString m_majorVersion;
    QString m_minorVersion;
    QString m_releaseVersion;
    QString m_internalVersion;
    QString m_date;
    QString m_changelog;
};
