#pragma once

#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

// One view of the application's settings of the current user. All stores share
// the same keys; a key belongs to one store only, because each store encodes
// its values in its own way.
class KVSystemRegistryDAO : public QObject
{
    Q_OBJECT

public:
    explicit KVSystemRegistryDAO(QObject* parent = nullptr);
    ~KVSystemRegistryDAO() override;

    // Stores the value under the key and writes it out at once, unless the key
    // holds that value of that type already; false when the store refused the value.
    virtual bool writeToSystemRegistry(const QString& key, const QVariant& value) = 0;
    virtual QVariant readFromSystemRegistry(const QString& key, QVariant defaultValue) = 0;

    // Removes the key, or a group with every key below it.
    void removeKey(const QString& key);
    QStringList childGroupsOf(const QString& group);
    // Writes what is not yet in the settings file; false when that failed.
    bool save();

protected:
    // Each write goes to the file at once, unless a write group saves it later.
    void saveUnlessGrouped();

    QSettings m_settings;
};
