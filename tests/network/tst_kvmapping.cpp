/*
 * Pins down how the shared KVMapping turns enumeration numbers into names and names back into
 * numbers. Two hash tables of lambdas, keyed by a plain label such as "media type", let one test
 * body drive many different getters: a data row carries the label, the test looks the lambda up
 * and compares its result with the row. A last test walks the enumerations through their
 * meta-objects and sends each value through both hashes, so it depends on the same labels being
 * present in both. The device language names have a test of their own, since they map text to
 * text.
 */
#include <functional>

#include <QHash>
#include <QMetaEnum>
#include <QObject>
#include <QTest>

#include "KVConnection.h"
#include "KVMapping.h"
#include "KVTestMain.h"

// QtTest stores a column's values as QVariant, so QMetaEnum must be a known metatype before it can
// be a column. The macro has to stand at global scope, outside the unnamed namespace below.
Q_DECLARE_METATYPE(QMetaEnum)

namespace {

using NameForNumber = std::function<QString(int)>;
using NumberForName = std::function<int(const QString&)>;

const KVConnection::KVMapping* mapping()
{
    return KVConnection::KVMapping::instance();
}

// The tables that turn an enumeration into its wire or storage name.
const QHash<QString, NameForNumber>& namesForNumbers()
{
    // Built once, on the first call. The casts from int let a row pass a number that has no
    // enumerator, such as status 3, to see what the getter answers. A label that is not in the
    // hash yields an empty std::function, and calling that throws std::bad_function_call, so a
    // row's label must match a key here exactly.
    static const QHash<QString, NameForNumber> lookups = {
        {"status", [](int n) { return mapping()->getStatusForEnum(KVConnection::KVObjectStatus(n)); }},
        {"card type", [](int n) { return mapping()->getFilecardTypeForEnum(KVConnection::FilecardType(n)); }},
        {"display type",
         [](int n) { return mapping()->getFilecardDisplayTypeForEnum(KVConnection::DisplayType(n)); }},
        {"media type", [](int n) { return mapping()->getMediaTypeForEnum(KVConnection::KVMediaType(n)); }},
        {"device type", [](int n) { return mapping()->getDeviceTypeForEnum(KVConnection::KVDeviceType(n)); }},
        {"event",
         [](int n) { return mapping()->getInternalEventTypeAsString(KVConnection::KVInternalEventType(n)); }},
    };
    return lookups;
}

// The tables that read a name back into its enumeration.
const QHash<QString, NumberForName>& numbersForNames()
{
    // Results are cast to int so that getters with different enumeration types fit one signature.
    // "language" is found only in this hash, so it can be used in numberForName rows but not where
    // a number is turned into a name.
    static const QHash<QString, NumberForName> lookups = {
        {"status", [](const QString& s) { return int(mapping()->getStatusForString(s)); }},
        {"card type", [](const QString& s) { return int(mapping()->getFilecardTypeForString(s)); }},
        {"display type", [](const QString& s) { return int(mapping()->getFilecardDisplayTypeForString(s)); }},
        {"media type", [](const QString& s) { return int(mapping()->getMediaTypeForString(s)); }},
        {"device type", [](const QString& s) { return int(mapping()->getDeviceTypeForString(s)); }},
        {"event", [](const QString& s) { return int(mapping()->getInternalEventTypeAsEnum(s)); }},
        {"language", [](const QString& s) { return int(mapping()->getLanguageForStringAsEnum(s)); }},
    };
    return lookups;
}

// The order of the streamed values must follow the columns of nameForNumber_data: table, number,
// name. The row is titled from its input, for example "status 3", so a failure shows which lookup
// went wrong.
void addNameRow(const char* table, int number, const QString& name)
{
    QTest::addRow("%s %d", table, number) << QString(table) << number << name;
}

// Here the name comes before the number, as in the columns of numberForName_data. The quotes in
// the title keep an empty name visible, as in "status ''".
void addNumberRow(const char* table, const QString& name, int number)
{
    QTest::addRow("%s '%s'", table, qPrintable(name)) << QString(table) << name << number;
}

} // namespace

class TestKVMapping : public QObject
{
    Q_OBJECT

private slots:
    // QtTest pairs a slot with the one of the same name ending in _data: that one runs first and
    // fills the table, then the test slot runs once for each row. Renaming one of a pair without
    // the other breaks the link.
    void nameForNumber_data();
    void nameForNumber();
    void numberForName_data();
    void numberForName();
    void deviceLanguageNames_data();
    void deviceLanguageNames();
    void everyEnumeratorHasAName_data();
    void everyEnumeratorHasAName();
};

void TestKVMapping::nameForNumber_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<int>("number");
    QTest::addColumn<QString>("name");

    addNameRow("status", 0, "CREATED");
    addNameRow("status", 1, "REMOVED");
    addNameRow("status", 2, "ACTIVE");
    // A number past the last status has no name. QCOMPARE treats a null and an empty QString as
    // equal, so either satisfies an empty expectation.
    addNameRow("status", 3, "");

    addNameRow("card type", 0, "TEXT");
    addNameRow("card type", 1, "MCHOICE");
    addNameRow("card type", 2, "CLOZE");
    // Two numbers share the name TEXT, so this step cannot be undone: 3 gives TEXT, and TEXT reads
    // back as 0.
    addNameRow("card type", 3, "TEXT");
    addNameRow("card type", 4, "");
    addNameRow("card type", -1, "");

    addNameRow("display type", 0, "CLOZE");
    addNameRow("display type", 1, "ORDER");
    addNameRow("display type", 2, "MATCH");
    addNameRow("display type", 3, "");

    // Here -1 is a value with a name of its own, unlike in the card types, where -1 gives an empty
    // name.
    addNameRow("media type", -1, "INVALID");
    addNameRow("media type", 1, "IMAGE");
    addNameRow("media type", 2, "VIDEO");
    addNameRow("media type", 3, "AUDIO");
    addNameRow("media type", 5, "FONT");
    addNameRow("media type", 6, "STREAMINGVIDEO");
    addNameRow("media type", 7, "EPUB");
    addNameRow("media type", 8, "ATTACHMENT");
    // The numbers 0 and 4 are gaps inside the range, and 9 lies just past its end; all three must
    // give an empty name.
    addNameRow("media type", 0, "");
    addNameRow("media type", 4, "");
    addNameRow("media type", 9, "");

    addNameRow("device type", 0, "UNKNOWN");
    addNameRow("device type", 1, "DESKTOP_WIN");
    addNameRow("device type", 2, "DESKTOP_OSX");
    addNameRow("device type", 3, "MOBILE");
    addNameRow("device type", 4, "");

    addNameRow("event", -1, "UsualSync");
    addNameRow("event", 0, "FullSync");
    addNameRow("event", 1, "CategorySync");
    addNameRow("event", 2, "LessonSync");
    addNameRow("event", 3, "FilecardSync");
    addNameRow("event", 6, "MediaSync");
    addNameRow("event", 7, "LearnSelectionSync");
    addNameRow("event", 8, "FilecardLearningMethodSync");
    addNameRow("event", 9, "LearningHistorySync");
    addNameRow("event", 10, "FilecardStatisticSync");
    addNameRow("event", 11, "OptionSync");
    addNameRow("event", 27, "UserRemindedAboutSpecialFilecardFilterLearnselection");
    addNameRow("event", 28, "UserRemindedAboutSpecialFilecardFilterLessonTree");
    addNameRow("event", 29, "UserRemindedAboutSpecialFilecardFilterTableviewFilecards");
    addNameRow("event", 30, "UserRemindedAboutSpecialFilecardFilterLearnview");
    addNameRow("event", 31, "UserRemindedAboutSpecialFilecardFilecardEditView");
    addNameRow("event", 32, "AuthorRemindedAboutSecurityForMasterAccount");
    // One number from each gap, 4 and 12, and the first one after the last event.
    addNameRow("event", 4, "");
    addNameRow("event", 12, "");
    addNameRow("event", 33, "");
}

void TestKVMapping::nameForNumber()
{
    QFETCH(QString, table);
    QFETCH(int, number);
    QFETCH(QString, name);

    const QString found = namesForNumbers().value(table)(number);
    QCOMPARE(found, name);
}

void TestKVMapping::numberForName_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("number");

    addNumberRow("status", "CREATED", 0);
    addNumberRow("status", "REMOVED", 1);
    addNumberRow("status", "ACTIVE", 2);
    // Names are matched with their case. An unknown name reads as 0, which is also the number of
    // CREATED, so a caller cannot tell the two apart by the result.
    addNumberRow("status", "active", 0);
    addNumberRow("status", "DELETED", 0);
    addNumberRow("status", "", 0);

    // A vocabulary card comes back from the server as a text card.
    addNumberRow("card type", "TEXT", 0);
    addNumberRow("card type", "MCHOICE", 1);
    addNumberRow("card type", "CLOZE", 2);
    addNumberRow("card type", "mchoice", 0);
    addNumberRow("card type", "VOCABULARY", 0);

    addNumberRow("display type", "CLOZE", 0);
    addNumberRow("display type", "ORDER", 1);
    addNumberRow("display type", "MATCH", 2);
    addNumberRow("display type", "match", 0);

    // 0 is no media type, so an unknown name is neither INVALID nor a known type.
    addNumberRow("media type", "INVALID", -1);
    addNumberRow("media type", "IMAGE", 1);
    addNumberRow("media type", "VIDEO", 2);
    addNumberRow("media type", "AUDIO", 3);
    addNumberRow("media type", "FONT", 5);
    addNumberRow("media type", "STREAMINGVIDEO", 6);
    addNumberRow("media type", "EPUB", 7);
    addNumberRow("media type", "ATTACHMENT", 8);
    addNumberRow("media type", "audio", 0);
    addNumberRow("media type", "PDF", 0);
    addNumberRow("media type", "", 0);

    addNumberRow("device type", "UNKNOWN", 0);
    addNumberRow("device type", "DESKTOP_WIN", 1);
    addNumberRow("device type", "DESKTOP_OSX", 2);
    addNumberRow("device type", "MOBILE", 3);
    // A name in the wrong case or of an unlisted device falls back to 0, the number of UNKNOWN.
    addNumberRow("device type", "desktop_osx", 0);
    addNumberRow("device type", "DESKTOP_LINUX", 0);

    addNumberRow("event", "UsualSync", -1);
    addNumberRow("event", "FullSync", 0);
    addNumberRow("event", "CategorySync", 1);
    addNumberRow("event", "LessonSync", 2);
    addNumberRow("event", "FilecardSync", 3);
    addNumberRow("event", "MediaSync", 6);
    addNumberRow("event", "LearnSelectionSync", 7);
    addNumberRow("event", "FilecardLearningMethodSync", 8);
    addNumberRow("event", "LearningHistorySync", 9);
    addNumberRow("event", "FilecardStatisticSync", 10);
    addNumberRow("event", "OptionSync", 11);
    addNumberRow("event", "UserRemindedAboutSpecialFilecardFilterLearnselection", 27);
    addNumberRow("event", "UserRemindedAboutSpecialFilecardFilterLessonTree", 28);
    addNumberRow("event", "UserRemindedAboutSpecialFilecardFilterTableviewFilecards", 29);
    addNumberRow("event", "UserRemindedAboutSpecialFilecardFilterLearnview", 30);
    addNumberRow("event", "UserRemindedAboutSpecialFilecardFilecardEditView", 31);
    addNumberRow("event", "AuthorRemindedAboutSecurityForMasterAccount", 32);
    // The fallback for events is 0, the number of FullSync, and not the -1 of UsualSync: a wrong
    // first letter is enough to turn one into the other.
    addNumberRow("event", "usualSync", 0);
    addNumberRow("event", "ExamSync", 0);

    // Language codes, unlike the names above, match in any case: "de" and "DE" both give 1. The
    // whole code must match, so "deu" gives 0 although it begins with "de".
    addNumberRow("language", "de", 1);
    addNumberRow("language", "DE", 1);
    addNumberRow("language", "En", 2);
    addNumberRow("language", "pt", 3);
    addNumberRow("language", "fr", 0);
    addNumberRow("language", "deu", 0);
    addNumberRow("language", "", 0);
}

void TestKVMapping::numberForName()
{
    QFETCH(QString, table);
    QFETCH(QString, name);
    QFETCH(int, number);

    QCOMPARE(numbersForNames().value(table)(name), number);
}

void TestKVMapping::deviceLanguageNames_data()
{
    QTest::addColumn<bool>("toFullName");
    QTest::addColumn<QString>("given");
    QTest::addColumn<QString>("expected");

    QTest::newRow("full DE") << true << "DE" << "German";
    QTest::newRow("full EN") << true << "EN" << "English";
    // The stored name is spelled "Portugues", and the way back depends on that exact spelling:
    // "Portuguese" is unknown there and gives EN.
    QTest::newRow("full PT") << true << "PT" << "Portugues";
    // These lookups do heed case, unlike the language numbers: "de" is not found and gets the
    // fallback, English. Unknown and empty input end the same way.
    QTest::newRow("full lower-case de") << true << "de" << "English";
    QTest::newRow("full unknown") << true << "FR" << "English";
    QTest::newRow("full empty") << true << "" << "English";
    QTest::newRow("short German") << false << "German" << "DE";
    QTest::newRow("short English") << false << "English" << "EN";
    QTest::newRow("short Portugues") << false << "Portugues" << "PT";
    QTest::newRow("short Portuguese") << false << "Portuguese" << "EN";
    QTest::newRow("short lower-case german") << false << "german" << "EN";
}

void TestKVMapping::deviceLanguageNames()
{
    QFETCH(bool, toFullName);
    QFETCH(QString, given);
    QFETCH(QString, expected);

    // The flag picks the direction, so one table of rows covers both getters.
    const QString found = toFullName ? mapping()->getDeviceLanguageFullname(given)
                                     : mapping()->getDeviceLanguageShortname(given);
    QCOMPARE(found, expected);
}

// Guards the tables against an enumerator added without its name: every
// enumerator has a name that reads back as the same number, except the
// vocabulary card, which the server only knows as a text card.
void TestKVMapping::everyEnumeratorHasAName_data()
{
    QTest::addColumn<QString>("table");
    QTest::addColumn<QMetaEnum>("enumeration");

    // QMetaEnum::fromType compiles only for enumerations registered with the meta-object system,
    // for example by Q_ENUM. The label must be a key of both hashes, because the test looks it up
    // in each.
    QTest::newRow("status") << "status" << QMetaEnum::fromType<KVConnection::KVObjectStatus>();
    QTest::newRow("card type") << "card type" << QMetaEnum::fromType<KVConnection::FilecardType>();
    QTest::newRow("display type") << "display type" << QMetaEnum::fromType<KVConnection::DisplayType>();
    QTest::newRow("media type") << "media type" << QMetaEnum::fromType<KVConnection::KVMediaType>();
    QTest::newRow("device type") << "device type" << QMetaEnum::fromType<KVConnection::KVDeviceType>();
    QTest::newRow("event") << "event" << QMetaEnum::fromType<KVConnection::KVInternalEventType>();
}

void TestKVMapping::everyEnumeratorHasAName()
{
    QFETCH(QString, table);
    QFETCH(QMetaEnum, enumeration);

    // Without this check an enumeration with no keys would skip the loop and pass untested.
    QVERIFY(enumeration.keyCount() > 0);
    for (int i = 0; i < enumeration.keyCount(); ++i) {
        // The index i has no gaps but the values do, for instance from event 11 to 27, so the
        // number must be asked for and not taken from i.
        const int number = enumeration.value(i);
        const QString name = namesForNumbers().value(table)(number);
        // The enumerator's key is the failure message, since the row title names only the table. A
        // failed check leaves the function, so the first nameless enumerator ends that row.
        QVERIFY2(!name.isEmpty(), enumeration.key(i));
        // The label is compared as well because numbers repeat between tables: 3 is AUDIO as a
        // media type and MOBILE as a device type, and must read back unchanged there.
        const int expected = number == KVConnection::FilecardTypeVocabulary && table == "card type"
                                 ? int(KVConnection::FilecardTypeText)
                                 : number;
        // A name that the reading table lacks comes back as 0, which differs from the number of a
        // nonzero enumerator: were "EPUB" lost there, 7 would be expected and 0 found.
        QCOMPARE(numbersForNames().value(table)(name), expected);
    }
}

KV_TEST_MAIN(TestKVMapping)
#include "tst_kvmapping.moc"
