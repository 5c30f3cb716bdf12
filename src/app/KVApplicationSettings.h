#pragma once

#include <QMap>
#include <QObject>
#include <QString>
#include <QVariant>

class QIODevice;
class QXmlStreamReader;

// The few program settings fixed at build time and shipped in the resources:
// the database version announced to the server, the schema version the local
// database must reach and the count of changed cards that suggests a sync.
class KVApplicationSettings : public QObject
{
    Q_OBJECT

public:
    // Reads the settings file once; the values stay in memory.
    explicit KVApplicationSettings(const QString& settingsFilePath = DefaultSettingsFilePath,
                                   QObject* parent = nullptr);
    ~KVApplicationSettings() override;

    static KVApplicationSettings* instance();

    // Every getter throws KVException (ApplicationSettingsNotOpen) when the
    // settings file cannot be opened.
    QString getGeneralDatabaseVersion();
    qint64 getInternalDatabaseVersion();
    qint64 getMaximumChangedCardsCount();
    QVariant get(const QString& key);

    static const QString DefaultSettingsFilePath;

private:
    bool openSettingsFile();
    void parseSettings();
    void parseValue(QXmlStreamReader& reader);
    bool settingsFileIsOpen();
    void requireSettingsFile(const QString& getterName);
    qint64 integerValue(const QString& key, qint64 defaultValue) const;

    QIODevice* m_pSettingsFile;
    QMap<QString, QVariant> m_values;
};
