/*
 * Checks how KVApplicationSettings turns an XML file into typed values, defaults and errors. Two
 * tests read the shared instance and expect the values shipped with the program; the others build
 * their own object on a path, so their fixtures stay apart from that instance. The data-driven
 * tests run once per row of their _data function. For the value rows, the XML is written to a
 * temporary folder, an object is constructed on it and the getters are compared; the error rows
 * use a path where no file was created and expect an exception from the getter, not from the
 * constructor.
 */
#include <functional>

#include <QHash>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTest>

#include "KVApplicationSettings.h"
#include "KVException.h"
#include "KVTestMain.h"

class TestKVApplicationSettings : public QObject
{
    Q_OBJECT

private slots:
    void shippedFileHasTheProgramValues();
    void getReturnsStoredTextOrInvalid();
    void valuesAndDefaults_data();
    void valuesAndDefaults();
    void unopenableFileMakesEveryGetterThrow_data();
    void unopenableFileMakesEveryGetterThrow();

private:
    // Every call writes to the same file name, so a new row replaces the previous row's content
    // and an older path then leads to the new text.
    QString writeSettingsFile(const QByteArray& content);

    QTemporaryDir m_folder;
};

QString TestKVApplicationSettings::writeSettingsFile(const QByteArray& content)
{
    const QString path = m_folder.filePath(QStringLiteral("application_settings.xml"));
    QSaveFile file(path);
    // QSaveFile puts the content in place only on commit, so a short write leaves no partial
    // fixture behind. QVERIFY can't be used here because it returns without a value, hence the
    // abort through qFatal.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit())
        qFatal("Cannot write the settings fixture");
    return path;
}

void TestKVApplicationSettings::shippedFileHasTheProgramValues()
{
    KVApplicationSettings* settings = KVApplicationSettings::instance();
    QCOMPARE(settings->getInternalDatabaseVersion(), qint64(35));
    QCOMPARE(settings->getMaximumChangedCardsCount(), qint64(150));
    QCOMPARE(settings->getGeneralDatabaseVersion(), QStringLiteral("DB_VERSION_1.13"));
    // A second call must yield the same pointer, not an equal copy.
    QCOMPARE(KVApplicationSettings::instance(), settings);
}

void TestKVApplicationSettings::getReturnsStoredTextOrInvalid()
{
    KVApplicationSettings* settings = KVApplicationSettings::instance();
    const QVariant maximum = settings->get(QStringLiteral("maximum_changed_cards"));
    // The generic getter hands out the element's text unconverted: "150" stays a QString here,
    // while getMaximumChangedCardsCount gives the number 150.
    QCOMPARE(maximum.userType(), int(QMetaType::QString));
    QCOMPARE(maximum.toString(), QStringLiteral("150"));
    // An unknown name is reported through an invalid QVariant, not through an exception, which is
    // kept for a file that can't be opened.
    QVERIFY(!settings->get(QStringLiteral("no_such_setting")).isValid());
}

void TestKVApplicationSettings::valuesAndDefaults_data()
{
    QTest::addColumn<QByteArray>("xml");
    QTest::addColumn<QString>("generalVersion");
    QTest::addColumn<qint64>("internalVersion");
    QTest::addColumn<qint64>("maximumChangedCards");

    const QByteArray declaration = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";
    QTest::newRow("all present") << declaration + "<settings>\n"
                                                  "  <general_database_version>V9</general_database_version>\n"
                                                  "  <internal_database_version>31</internal_database_version>\n"
                                                  "  <maximum_changed_cards>7</maximum_changed_cards>\n"
                                                  "</settings>\n"
                                 << "V9" << qint64(31) << qint64(7);
    // Fixes the defaults that the later rows rely on: empty text, -1 and 500.
    QTest::newRow("all missing") << declaration + "<settings>\n</settings>\n" << "" << qint64(-1) << qint64(500);
    // Both spellings of an empty element, the open and close pair and the self-closing tag, count
    // as missing and don't read as 0.
    QTest::newRow("empty element gives the default")
        << declaration + "<settings>\n  <maximum_changed_cards></maximum_changed_cards>\n"
                         "  <internal_database_version/>\n</settings>\n"
        << "" << qint64(-1) << qint64(500);
    QTest::newRow("later duplicate wins") << declaration + "<settings>\n"
                                                           "  <internal_database_version>27</internal_database_version>\n"
                                                           "  <internal_database_version>29</internal_database_version>\n"
                                                           "</settings>\n"
                                          << "" << qint64(29) << qint64(500);
    // Text that is present but not numeric does not fall back to the default: "abc" gives 0
    // instead of -1, and "1x" gives 0 instead of 1 or 500, since the whole text has to be a
    // number.
    QTest::newRow("not a number reads as 0") << declaration + "<settings>\n"
                                                              "  <internal_database_version>abc</internal_database_version>\n"
                                                              "  <maximum_changed_cards>1x</maximum_changed_cards>\n"
                                                              "</settings>\n"
                                             << "" << qint64(0) << qint64(0);
    // The value 12 stands before the broken tag and is kept; the 3 after it is not reached, so the
    // maximum stays at 500. No exception is expected.
    QTest::newRow("malformed XML keeps what came before")
        << declaration + "<settings>\n"
                         "  <internal_database_version>12</internal_database_version>\n"
                         "  <broken attribute=>\n"
                         "  <maximum_changed_cards>3</maximum_changed_cards>\n"
                         "</settings>\n"
        << "" << qint64(12) << qint64(500);
    // A file that opens but holds no XML behaves like an empty one: defaults, no exception.
    QTest::newRow("not XML at all") << QByteArray("just text") << "" << qint64(-1) << qint64(500);
}

void TestKVApplicationSettings::valuesAndDefaults()
{
    QFETCH(QByteArray, xml);
    QFETCH(QString, generalVersion);
    QFETCH(qint64, internalVersion);
    QFETCH(qint64, maximumChangedCards);

    KVApplicationSettings settings(writeSettingsFile(xml));
    QCOMPARE(settings.getGeneralDatabaseVersion(), generalVersion);
    QCOMPARE(settings.getInternalDatabaseVersion(), internalVersion);
    QCOMPARE(settings.getMaximumChangedCardsCount(), maximumChangedCards);
}

void TestKVApplicationSettings::unopenableFileMakesEveryGetterThrow_data()
{
    QTest::addColumn<QString>("getterName");
    QTest::newRow("general") << "getGeneralDatabaseVersion";
    QTest::newRow("internal") << "getInternalDatabaseVersion";
    QTest::newRow("maximum") << "getMaximumChangedCardsCount";
    QTest::newRow("get") << "get";
}

void TestKVApplicationSettings::unopenableFileMakesEveryGetterThrow()
{
    QFETCH(QString, getterName);
    // Constructed outside the try block, so an exception thrown by the constructor would fail the
    // test instead of passing as the expected one.
    KVApplicationSettings settings(m_folder.filePath(QStringLiteral("missing.xml")));
    // Maps the row's name to a call, so one test body serves all four getters. The lambdas hold
    // settings by reference and must not outlive it.
    const QHash<QString, std::function<void()>> getters{
        {QStringLiteral("getGeneralDatabaseVersion"), [&] { settings.getGeneralDatabaseVersion(); }},
        {QStringLiteral("getInternalDatabaseVersion"), [&] { settings.getInternalDatabaseVersion(); }},
        {QStringLiteral("getMaximumChangedCardsCount"), [&] { settings.getMaximumChangedCardsCount(); }},
        {QStringLiteral("get"), [&] { settings.get(QStringLiteral("maximum_changed_cards")); }},
    };
    try {
        // A row name without an entry here would yield an empty function, whose call throws
        // std::bad_function_call and not a KVException, so a new row needs a matching entry.
        getters.value(getterName)();
        QFAIL("the getter did not throw");
    } catch (const KVException& exception) {
        QCOMPARE(exception.getErrorCode(), KVException::ApplicationSettingsNotOpen);
        // The message names the getter that was called, so the row "get" expects a text starting
        // with "KVApplicationSettings::get: ".
        const QString expectedDetail =
            QStringLiteral("KVApplicationSettings::%1: The application-settings file is not open! Giving up.").arg(getterName);
        // Only the end of what() is compared; whatever precedes the ": " before the detail is left
        // open.
        QVERIFY(QString::fromUtf8(exception.what()).endsWith(": " + expectedDetail));
    }
}

KV_TEST_MAIN(TestKVApplicationSettings)
#include "tst_kvapplicationsettings.moc"
