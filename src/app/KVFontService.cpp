/*
 * Registers fonts from the resource folder and from the account's media with Qt's font database,
 * and keeps two records of the families that media added: one by lesson and one over all lessons.
 * Resource fonts enter neither record. The import functions read a font file into a medium but do
 * not register it for use; applyFontMedium() does that when the account's fonts are applied.
 */
#include "KVFontService.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QtDebug>

#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVLogger.h"
#include "KVMedia.h"

const QString KVFontService::ResourceFontFolder = QStringLiteral(":/font");

KVFontService::KVFontService() = default;

KVFontService::~KVFontService() = default;

KVFontService* KVFontService::instance()
{
    static KVFontService service;
    return &service;
}

void KVFontService::applyAllFontsToTheFontDatabase()
{
    applyRessourceFonts();
    QList<KVMedia*> fontMedia;
    KVDAOService::getDatabase()->loadAllFontMedia(fontMedia);
    for (const KVMedia* medium : qAsConst(fontMedia))
        applyFontMedium(*medium);
    // The loaded media belong to this function; the font database and the records keep what they
    // need of them.
    qDeleteAll(fontMedia);
}

void KVFontService::applyRessourceFonts()
{
    for (const QString& entry : QDir(ResourceFontFolder).entryList())
        applyRessourceFont(entry);
}

QStringList KVFontService::getAddedFontNames() const
{
    return m_addedFontNames;
}

QStringList KVFontService::getAddedFontNamesForLesson(int lessonId) const
{
    // value() gives an empty list for an unknown lesson without adding an entry, which
    // removeAllFontsFromTheFontDatabase() would take for an added font.
    return m_lessonFonts.value(lessonId);
}

void KVFontService::removeAllFontsFromTheFontDatabase()
{
    if (m_lessonFonts.isEmpty())
        return;
    QFontDatabase::removeAllApplicationFonts();
    // Both records go together with the registrations, so that they name no family that is gone.
    m_lessonFonts.clear();
    m_addedFontNames.clear();
}

bool KVFontService::loadFontfile(const QString& fileName, QByteArray& data)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        KVLogger::instance()->logError(QStringLiteral("Could not open the font-file for the given filename: ")
                                       + fileName);
        return false;
    }
    data = file.readAll();
    return true;
}

QString KVFontService::getFontFamilyName(QByteArray& data)
{
    // The family name can be asked only of a registered font, so the data are registered for a
    // moment. Data without a font give the id -1, no families and so an empty name.
    const int id = QFontDatabase::addApplicationFontFromData(data);
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    QFontDatabase::removeApplicationFont(id);
    return families.value(0);
}

bool KVFontService::isFileAValidFont(const QString& fileName)
{
    QByteArray data;
    if (!loadFontfile(fileName, data))
        return false;
    const int id = QFontDatabase::addApplicationFontFromData(data);
    if (id == -1)
        return false;
    QFontDatabase::removeApplicationFont(id);
    return true;
}

bool KVFontService::importSingleFont(const QString& fileName, KVMedia* media)
{
    QByteArray data;
    // The medium is left unchanged when the file cannot be read.
    if (!loadFontfile(fileName, data))
        return false;
    media->setType(KVConnection::KVMediaTypeFont);
    media->setOriginalMediaName(getFontFamilyName(data));
    media->setData(data);
    if (media->getFKLesson() > 0)
        KVDAOService::getDatabase()->storeMedia(media);
    return true;
}

void KVFontService::applyFontMedium(const KVMedia& medium)
{
    // A family that is already known, from the system or an earlier medium, is neither registered
    // again nor recorded for this lesson.
    if (QFontDatabase().families().contains(medium.getOriginalMediaName(), Qt::CaseSensitive))
        return;
    const int id = QFontDatabase::addApplicationFontFromData(medium.getMediaAsBytes());
    if (id == -1) {
        KVLogger::instance()->logError(
            QStringLiteral("KVFontService::applyAllFontsToTheFontDatabase: Could not add font the QFontDatabase."));
        return;
    }
    const QStringList families = QFontDatabase::applicationFontFamilies(id);
    // The first font of a lesson creates its list, later ones extend it; one font may bring
    // several families.
    m_lessonFonts[medium.getFKLesson()] += families;
    m_addedFontNames += families;
}

void KVFontService::applyRessourceFont(const QString& entry)
{
    QFile file(ResourceFontFolder + QLatin1Char('/') + entry);
    if (!file.open(QIODevice::ReadOnly))
        return;
    if (QFontDatabase().families().contains(entry, Qt::CaseSensitive))
        return;
    if (QFontDatabase::addApplicationFontFromData(file.readAll()) >= 0)
        return;
    qDebug() << "Attempt to load application font failed: " + entry;
    KVLogger::instance()->logWarning(
        QStringLiteral("KVFontService::applyAllFontsToTheFontDatabase: Attempt to load application font failed: ")
        + entry);
}
