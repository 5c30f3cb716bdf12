#pragma once

#include <QFont>
#include <QHash>
#include <QString>

#include "KVLearningMethod.h"

// The one access point to the learning options in the user's database. Values
// set here are stamped now and marked changed; defaults carry a time just
// after the epoch and are not, so any other value wins over them.
class KVOptionController
{
public:
    // value keeps what the caller put there when the key is not stored.
    static void getOptionkey(QString key, QString& value);
    // Every stored option at once, key to value.
    static QHash<QString, QString> getAllOptions();
    static void setOptionkey(QString key, QString value);

    // Stop at the first missing key; later boxes keep the caller's values.
    static void getPropability(int& box1, int& box2, int& box3, int& box4, int& box5, int& box6);
    static void setProbability(int box1, int box2, int box3, int box4, int box5, int box6);
    static void getDay(int& box1, int& box2, int& box3, int& box4, int& box5, int& box6);
    static void setDay(int box1, int box2, int box3, int box4, int box5, int box6);

    static void getLearnEngineMode(int& mode);
    static void setLearnEngineMode(int mode);
    // The random method when the key is missing or names no method.
    static KVLearningMethod getLearningMethod();
    static QFont getCurrentDefaultFont();

    // Both switches are created, off, on their first read, as defaults that
    // any value from another device wins over.
    static bool getOptionIsCribAlwaysVisible();
    static void setOptionIsCribAlwaysVisible(bool visible);
    static bool getOptionTwistQuestionAnswer();
    static void setOptionTwistQuestionAnswer(bool twisted);
    // The meaning of the two switches' stored texts.
    static bool cribAlwaysVisibleFrom(const QString& storedText);
    static bool twistQuestionAnswerFrom(const QString& storedText);

    static void initiallyStoreDefaultOptions();

private:
    static void readBoxValues(qint64 keyPatternId, int* values[6]);
    static void writeBoxValues(qint64 keyPatternId, const int values[6]);
    static bool loadOption(const QString& key, QString& value);
    static bool storeDefaultOption(const QString& key, const QString& value);
    static bool storeChangedOption(const QString& key, const QString& value, const QDateTime& time);
    static QString key(qint64 textId);
};
