/*
 * Reads and writes the learning options as text in the user's database and turns that text into
 * numbers, switches and a font. The typed methods look up an option's key by text id and pass it
 * to a few private helpers, which alone tell a changed value from a default. The class holds no
 * state of its own. The getters of the two switches also write, since they store a default when
 * their key is missing.
 */
#include "KVOptionController.h"

#include <QDateTime>
#include <QMap>

#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVException.h"
#include "KVLanguageText.h"
#include "texts/database.h"
#include "texts/learning.h"

namespace {

// Asked of the factory at each access, so no database pointer is kept here between calls.
KVDatabase* database()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

const int BoxCount = 6;

}

// For the per-box options the text is a pattern, whose placeholder callers fill with the box
// number through arg.
QString KVOptionController::key(qint64 textId)
{
    return KVLanguageText::sys(textId);
}

bool KVOptionController::loadOption(const QString& key, QString& value)
{
    return database()->loadOption(key, value);
}

// The first flag sets a changed value apart from a default: storeDefaultOption passes false there.
bool KVOptionController::storeChangedOption(const QString& key, const QString& value, const QDateTime& time)
{
    return database()->storeOption(key, value, time, true, true);
}

void KVOptionController::getOptionkey(QString key, QString& value)
{
    loadOption(key, value);
}

QHash<QString, QString> KVOptionController::getAllOptions()
{
    QHash<QString, QString> values;
    database()->loadAllOptionValues(values);
    return values;
}

// Returns nothing, so a caller is not told when the value could not be stored.
void KVOptionController::setOptionkey(QString key, QString value)
{
    storeChangedOption(key, value, QDateTime::currentDateTimeUtc());
}

// The six keys in one statement; a failed read leaves every value as it was,
// as a failed read of the first box did.
void KVOptionController::readBoxValues(qint64 keyPatternId, int* values[BoxCount])
{
    const QString pattern = key(keyPatternId);
    QStringList keys;
    for (int box = 1; box <= BoxCount; ++box)
        keys << pattern.arg(box);
    QHash<QString, QString> stored;
    database()->loadSixOptionValues(keys, stored);
    for (int box = 1; box <= BoxCount; ++box) {
        // Values are written while the loop runs. With the key of box 3 missing, boxes 1 and 2
        // already hold their stored numbers and 3 to 6 are left alone. Stored text that is no
        // number reads as 0.
        const auto value = stored.constFind(keys.at(box - 1));
        if (value == stored.constEnd())
            return;
        *values[box - 1] = value.value().toInt(nullptr, 10);
    }
}

// To the compiler the array parameter is just a pointer, so the caller has to supply all six
// values.
void KVOptionController::writeBoxValues(qint64 keyPatternId, const int values[BoxCount])
{
    // Taken once, so that the six boxes carry the same change time.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (int box = 1; box <= BoxCount; ++box) {
        // The first failure ends the loop; nothing here undoes the boxes written before it.
        if (!storeChangedOption(key(keyPatternId).arg(box), QString::number(values[box - 1]), now))
            return;
    }
}

void KVOptionController::getPropability(int& box1, int& box2, int& box3, int& box4, int& box5, int& box6)
{
    // Pointers to the caller's own variables, so readBoxValues can fill some and leave the others
    // as they were.
    int* values[BoxCount] = {&box1, &box2, &box3, &box4, &box5, &box6};
    readBoxValues(KVTextId::OptionBoxProbability, values);
}

void KVOptionController::setProbability(int box1, int box2, int box3, int box4, int box5, int box6)
{
    const int values[BoxCount] = {box1, box2, box3, box4, box5, box6};
    writeBoxValues(KVTextId::OptionBoxProbability, values);
}

void KVOptionController::getDay(int& box1, int& box2, int& box3, int& box4, int& box5, int& box6)
{
    int* values[BoxCount] = {&box1, &box2, &box3, &box4, &box5, &box6};
    readBoxValues(KVTextId::OptionBoxDays, values);
}

void KVOptionController::setDay(int box1, int box2, int box3, int box4, int box5, int box6)
{
    const int values[BoxCount] = {box1, box2, box3, box4, box5, box6};
    writeBoxValues(KVTextId::OptionBoxDays, values);
}

void KVOptionController::getLearnEngineMode(int& mode)
{
    QString value;
    // A missing key leaves mode as the caller set it, which getLearningMethod relies on.
    if (loadOption(key(KVTextId::OptionCurrentLearnEngine), value))
        mode = value.toInt();
}

void KVOptionController::setLearnEngineMode(int mode)
{
    setOptionkey(key(KVTextId::OptionCurrentLearnEngine), QString::number(mode));
}

KVLearningMethod KVOptionController::getLearningMethod()
{
    // Still -1 after the call when no engine is stored; 0 would not do, as it is the stored
    // default.
    int mode = -1;
    getLearnEngineMode(mode);
    return KVLearningMethod(mode);
}

QFont KVOptionController::getCurrentDefaultFont()
{
    QString name;
    QString size;
    QString bold;
    QString italic;
    QString underline;
    getOptionkey(key(KVTextId::OptionDefaultFontName), name);
    getOptionkey(key(KVTextId::OptionDefaultFontSize), size);
    getOptionkey(key(KVTextId::OptionDefaultFontBold), bold);
    getOptionkey(key(KVTextId::OptionDefaultFontItalic), italic);
    getOptionkey(key(KVTextId::OptionDefaultFontUnderline), underline);
    QFont font;
    font.setFamily(name);
    // A missing or unreadable size becomes 0. QFont accepts only sizes above 0, so the font then
    // keeps its default size.
    const float pointSize = size.toFloat();
    if (pointSize > 0)
        font.setPointSizeF(pointSize);
    // Only the exact text "1" switches a style on, so a missing key means off. That matters for
    // underline, which initiallyStoreDefaultOptions does not store.
    font.setBold(bold == QLatin1String("1"));
    font.setItalic(italic == QLatin1String("1"));
    font.setUnderline(underline == QLatin1String("1"));
    return font;
}

bool KVOptionController::getOptionIsCribAlwaysVisible()
{
    QString value;
    if (!loadOption(key(KVTextId::OptionAlwaysShowCrib), value)) {
        storeDefaultOption(key(KVTextId::OptionAlwaysShowCrib), QStringLiteral("0"));
        return false;
    }
    return cribAlwaysVisibleFrom(value);
}

// Kept apart from the database read, so text obtained through getAllOptions can be interpreted the
// same way.
bool KVOptionController::cribAlwaysVisibleFrom(const QString& storedText)
{
    return storedText.toInt() == 1;
}

void KVOptionController::setOptionIsCribAlwaysVisible(bool visible)
{
    setOptionkey(key(KVTextId::OptionAlwaysShowCrib), QString::number(visible ? 1 : 0));
}

// Stored inverted: "0" means question and answer are swapped. The stored form
// is what the server knows.
bool KVOptionController::getOptionTwistQuestionAnswer()
{
    QString value;
    if (!loadOption(key(KVTextId::OptionTwistQuestionAnswer), value)) {
        // The default is "1" because of the inversion: twistQuestionAnswerFrom reads it as false,
        // which matches the value returned here.
        storeDefaultOption(key(KVTextId::OptionTwistQuestionAnswer), QStringLiteral("1"));
        return false;
    }
    return twistQuestionAnswerFrom(value);
}

bool KVOptionController::twistQuestionAnswerFrom(const QString& storedText)
{
    return storedText.toInt() == 0;
}

void KVOptionController::setOptionTwistQuestionAnswer(bool twisted)
{
    setOptionkey(key(KVTextId::OptionTwistQuestionAnswer), QString::number(twisted ? 0 : 1));
}

// The two switches are not among these defaults, as their getters create them on first read.
// Throws at the first default that cannot be stored; those stored before it are not taken back
// here.
void KVOptionController::initiallyStoreDefaultOptions()
{
    QMap<QString, QString> defaults = {
        {key(KVTextId::OptionActivationBufferSize), QStringLiteral("30")},
        {key(KVTextId::OptionFilecardsPerDayLongterm), QStringLiteral("-1")},
        {key(KVTextId::OptionAutoUpdate), QStringLiteral("0")},
        {key(KVTextId::OptionRandomOrderSequence), QStringLiteral("0")},
        {key(KVTextId::OptionDefaultFontName), QStringLiteral("Arial")},
        {key(KVTextId::OptionDefaultFontSize), QStringLiteral("12")},
        {key(KVTextId::OptionDefaultFontBold), QStringLiteral("0")},
        {key(KVTextId::OptionDefaultFontItalic), QStringLiteral("0")},
        {key(KVTextId::OptionCurrentLearnEngine), QStringLiteral("0")},
    };
    // Index 0 belongs to box 1. The probabilities add up to 100, and the days grow with the box
    // number.
    const int probabilities[BoxCount] = {50, 30, 10, 5, 3, 2};
    const int days[BoxCount] = {1, 3, 10, 30, 50, 80};
    for (int box = 1; box <= BoxCount; ++box) {
        defaults.insert(key(KVTextId::OptionBoxProbability).arg(box), QString::number(probabilities[box - 1]));
        defaults.insert(key(KVTextId::OptionBoxDays).arg(box), QString::number(days[box - 1]));
    }
    // A new database without its options must not be taken for a made one.
    for (auto option = defaults.cbegin(); option != defaults.cend(); ++option) {
        if (!storeDefaultOption(option.key(), option.value()))
            throw KVException(KVLanguageText::sys(KVTextId::LogDefaultOptionNotStored).arg(option.key()),
                              KVException::DatabaseQueryFailed);
    }
}

// A default that is not stored when it is read is used all the same and
// stored at its next reading.
bool KVOptionController::storeDefaultOption(const QString& key, const QString& value)
{
    return database()->storeOption(key, value, QDateTime::fromMSecsSinceEpoch(1, Qt::UTC), false, true);
}
