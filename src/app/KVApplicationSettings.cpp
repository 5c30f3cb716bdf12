/*
 * Loads an XML settings file into a map of element name to text and answers typed getters from
 * that map. The constructor does the only parse; each getter first makes sure that the file can be
 * opened, then looks up its key. A failed open in the constructor is only logged, while in a
 * getter it also throws.
 */
#include "KVApplicationSettings.h"

#include <QFile>
#include <QXmlStreamReader>

#include "KVException.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "texts/app-settings.h"

const QString KVApplicationSettings::DefaultSettingsFilePath = QStringLiteral(":/settings/application_settings.xml");

KVApplicationSettings::KVApplicationSettings(const QString& settingsFilePath, QObject* parent)
    : QObject(parent)
    , m_pSettingsFile(new QFile(settingsFilePath))
{
    if (!openSettingsFile()) {
        KVLogger::instance()->logError(QStringLiteral("KVApplicationSettings: Couldn't open the settings file."));
        return;
    }
    // The parser reads from the open file, so closing has to wait until it has returned.
    parseSettings();
    m_pSettingsFile->close();
}

KVApplicationSettings::~KVApplicationSettings()
{
    delete m_pSettingsFile;
}

KVApplicationSettings* KVApplicationSettings::instance()
{
    // Built on the first call, which is when the shared settings are read.
    static KVApplicationSettings settings;
    return &settings;
}

QString KVApplicationSettings::getGeneralDatabaseVersion()
{
    requireSettingsFile(QStringLiteral("getGeneralDatabaseVersion"));
    return m_values.value(KVLanguageText::sys(KVTextId::AppSettingsKeyGeneralDatabaseVersion)).toString();
}

qint64 KVApplicationSettings::getInternalDatabaseVersion()
{
    requireSettingsFile(QStringLiteral("getInternalDatabaseVersion"));
    return integerValue(KVLanguageText::sys(KVTextId::AppSettingsKeyInternalDatabaseVersion), -1);
}

qint64 KVApplicationSettings::getMaximumChangedCardsCount()
{
    requireSettingsFile(QStringLiteral("getMaximumChangedCardsCount"));
    return integerValue(KVLanguageText::sys(KVTextId::AppSettingsKeyMaximumChangedCards), 500);
}

QVariant KVApplicationSettings::get(const QString& key)
{
    requireSettingsFile(QStringLiteral("get"));
    return m_values.value(key);
}

bool KVApplicationSettings::openSettingsFile()
{
    return m_pSettingsFile->open(QIODevice::ReadOnly);
}

void KVApplicationSettings::parseSettings()
{
    // Malformed XML ends the parse; what was read so far stays.
    QXmlStreamReader reader(m_pSettingsFile);
    while (!reader.atEnd() && !reader.hasError()) {
        // Each pass handles one token. The start of the document carries no value and is skipped.
        if (reader.readNext() != QXmlStreamReader::StartDocument)
            parseValue(reader);
    }
}

void KVApplicationSettings::parseValue(QXmlStreamReader& reader)
{
    if (!reader.isStartElement())
        return;
    // The name is copied before readNext moves the reader on to another token. If a name occurs
    // twice, the later text replaces the earlier.
    const QString name = reader.name().toString();
    // Only an element whose content begins with text gets an entry, so an
    // empty element leaves the getter's default in force.
    if (reader.readNext() == QXmlStreamReader::Characters && !reader.text().isEmpty())
        m_values.insert(name, reader.text().toString());
}

bool KVApplicationSettings::settingsFileIsOpen()
{
    // The constructor closed the file after parsing, so the first getter opens it again here. It
    // then stays open until the destructor, and later getters pass on isOpen alone.
    if (m_pSettingsFile->isOpen() || openSettingsFile())
        return true;
    KVLogger::instance()->logError(
        QStringLiteral("KVApplicationSettings::isSettingsFileOpen: The application-settings file is not open! Giving up."));
    return false;
}

void KVApplicationSettings::requireSettingsFile(const QString& getterName)
{
    if (!settingsFileIsOpen())
        throw KVException(QStringLiteral("KVApplicationSettings::%1: The application-settings file is not open! Giving up.")
                              .arg(getterName),
                          KVException::ApplicationSettingsNotOpen);
}

qint64 KVApplicationSettings::integerValue(const QString& key, qint64 defaultValue) const
{
    const auto entry = m_values.constFind(key);
    // The default stands in only for a missing key: without an entry the changed-cards getter
    // returns 500. Text that is no whole number converts to 0, not to the default.
    return entry == m_values.constEnd() ? defaultValue : entry->toLongLong();
}
