#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

class KVSystemRegistryDAO;

// The settings of one local account that live outside its database, in the
// account's profile group: window geometries (private store), the
// registration id (private store) and the first-time flag (public store).
// Every operation throws KVException (UserNotFound) for a name without profile.
class KVUserSettingsService
{
public:
    static void setUserWindowOptions(const QString& name, const QByteArray& geometry, const QByteArray& state);
    static QByteArray getWindowGeometry(const QString& name);
    static QByteArray getWindowState(const QString& name);
    // Stored as Latin-1 bytes.
    static void setRegId(const QString& name, const QString& regId);
    static QString getRegId(const QString& name);
    // The registration id whose key a re-key of the account's database moves
    // to. It is in the settings file before the re-key starts, so that a kill
    // at any moment leaves a stored id whose key opens the database; false
    // (and nothing kept) when it could not be written there.
    static bool setPendingRegId(const QString& name, const QString& regId);
    // Empty when no re-key is under way.
    static QString getPendingRegId(const QString& name);
    // The pending id becomes the registration id (the database took its key)
    // or is dropped.
    static void settlePendingRegId(const QString& name, bool databaseTookItsKey);
    static void setIsFirsttime(const QString& name, bool firstTime);
    // True when never stored.
    static bool getIsFirsttime(const QString& name);
    static void setUserLatexFormulaGeometry(const QString& name, const QByteArray& geometry);
    static QByteArray getUserLatexFormulaGeometry(const QString& name);
    static void setUserLearnViewGeometry(const QString& name, const QByteArray& question, const QByteArray& answer);
    static QByteArray getUserLearnViewGeometryQuestion(const QString& name);
    static QByteArray getUserLearnViewGeometryAnswer(const QString& name);

    static const QString TagWindowGeometry;
    static const QString TagWindowState;
    static const QString TagLatexFormulaGeometry;
    static const QString TagLearnViewGeometryQuestion;
    static const QString TagLearnViewGeometryAnswer;
    static const QString TagIsFirsttime;
    static const QString TagPendingRegId;

private:
    static QString profileKey(const QString& name, const QString& tag);
    static void writePrivate(const QString& name, const QString& tag, const QByteArray& value);
    static QByteArray readPrivate(const QString& name, const QString& tag);
    static KVSystemRegistryDAO* publicRegistry();
    static KVSystemRegistryDAO* privateRegistry();
};
