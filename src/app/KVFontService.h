#pragma once

#include <QByteArray>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

// Registers the program's own fonts (the resource folder ":/font") with the
// application's font database and remembers which font families lessons
// added, so that card texts can use them.
class KVMedia;

class KVFontService : public QObject
{
    Q_OBJECT

public:
    static KVFontService* instance();

    // The resource fonts and every font medium of the signed-in account.
    void applyAllFontsToTheFontDatabase();
    void applyRessourceFonts();
    QStringList getAddedFontNames() const;
    QStringList getAddedFontNamesForLesson(int lessonId) const;
    // Also removes the resource fonts; does nothing while no lesson added a font.
    void removeAllFontsFromTheFontDatabase();
    bool loadFontfile(const QString& fileName, QByteArray& data);
    // The first family name of the font data; empty when they hold no font.
    QString getFontFamilyName(QByteArray& data);
    bool isFileAValidFont(const QString& fileName);
    // Makes the medium a font medium with the file's bytes; stores it when it
    // belongs to a lesson.
    bool importSingleFont(const QString& fileName, KVMedia* media);

    static const QString ResourceFontFolder;

private:
    KVFontService();
    ~KVFontService() override;

    void applyRessourceFont(const QString& entry);
    void applyFontMedium(const KVMedia& medium);

    QMap<int, QStringList> m_lessonFonts;
    QStringList m_addedFontNames;
};
