/*
 * Compares KVLocalDates and KVLocalLearnedTimes with Qt's own parsing and conversion to local
 * time. Each test first sets the zone of the whole process through useZone, then makes a new
 * converter and asks it for texts, so nothing learned in one zone is carried into another. No
 * expected value is written down: Qt's answer for the same text is the measure, for odd texts as
 * well.
 */
#include <time.h>

#include <QDateTime>
#include <QTest>

#include "KVLocalDates.h"
#include "KVLocalLearnedTimes.h"
#include "KVTestMain.h"

// The local dates of the shortcut must be those of Qt's own conversion of
// each text, in zones with whole, half and quarter hour offsets and across
// their changes of offset.
class TestKVLocalDates : public QObject
{
    Q_OBJECT

private slots:
    void cleanupTestCase();
    void sameAsEachConversion_data();
    void sameAsEachConversion();
    void otherTextsAreConvertedAlone_data();
    void otherTextsAreConvertedAlone();
    void learnedTimesStayRightPastTheirLimit();

private:
    static void useZone(const QByteArray& zone);
};

// Sets the zone for the whole process. The tzset() call makes the C library read TZ again;
// changing the variable alone may leave conversions in the zone used before.
void TestKVLocalDates::useZone(const QByteArray& zone)
{
    qputenv("TZ", zone);
    tzset();
}

void TestKVLocalDates::cleanupTestCase()
{
    qunsetenv("TZ");
    tzset();
}

// Each start lies at noon UTC, a day or so before the change, so that three days cover both sides
// of it: Berlin's summer time begins on 29 March 2026 at 01:00 UTC, 13 hours after the first time.
void TestKVLocalDates::sameAsEachConversion_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QDateTime>("from");
    QTest::newRow("Berlin, summer time begins") << QByteArray("Europe/Berlin")
                                                << QDateTime(QDate(2026, 3, 28), QTime(12, 0), Qt::UTC);
    QTest::newRow("Berlin, summer time ends") << QByteArray("Europe/Berlin")
                                              << QDateTime(QDate(2026, 10, 24), QTime(12, 0), Qt::UTC);
    QTest::newRow("Kolkata, half hours") << QByteArray("Asia/Kolkata")
                                         << QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);
    QTest::newRow("Lord Howe, half an hour of summer time")
        << QByteArray("Australia/Lord_Howe") << QDateTime(QDate(2026, 4, 3), QTime(12, 0), Qt::UTC);
    QTest::newRow("St. John's, summer time begins")
        << QByteArray("America/St_Johns") << QDateTime(QDate(2026, 3, 7), QTime(12, 0), Qt::UTC);
    QTest::newRow("Kathmandu, quarter hours") << QByteArray("Asia/Kathmandu")
                                              << QDateTime(QDate(2026, 3, 14), QTime(12, 0), Qt::UTC);
    QTest::newRow("UTC") << QByteArray("UTC") << QDateTime(QDate(2026, 12, 31), QTime(12, 0), Qt::UTC);
}

// Times seven minutes and 13 seconds apart over three days, in both written forms.
void TestKVLocalDates::sameAsEachConversion()
{
    QFETCH(QByteArray, zone);
    QFETCH(QDateTime, from);
    useZone(zone);
    KVLocalDates dates;
    // The step is 433 seconds, about 599 times in three days, so minutes and seconds keep varying
    // instead of falling on full hours.
    for (QDateTime time = from; time < from.addDays(3); time = time.addSecs(7 * 60 + 13)) {
        for (const QString& text : {time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ")),
                                    time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))})
            QCOMPARE(dates.ofUtcText(text), QDateTime::fromString(text, Qt::ISODateWithMs).toLocalTime().date());
    }
}

void TestKVLocalDates::otherTextsAreConvertedAlone_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("no date-time") << "yesterday";
    QTest::newRow("no day of the month") << "2026-02-30T10:00:00Z";
    QTest::newRow("hour 24") << "2026-03-15T24:00:00Z";
    QTest::newRow("minute 60") << "2026-03-15T10:60:00Z";
    QTest::newRow("one digit of a second") << "2026-03-15T10:00:00.5Z";
    QTest::newRow("local time") << "2026-03-15T23:30:00";
    QTest::newRow("with an offset") << "2026-03-15T23:30:00+02:00";
    QTest::newRow("before 1970") << "1969-12-31T23:30:00Z";
    QTest::newRow("blank inside") << "2026-03-15T2 :30:00Z";
}

// Texts that Qt can't read must give the same invalid date as Qt does, and readable ones of
// another form the same local date.
void TestKVLocalDates::otherTextsAreConvertedAlone()
{
    QFETCH(QString, text);
    useZone("Europe/Berlin");
    KVLocalDates dates;
    QCOMPARE(dates.ofUtcText(text), QDateTime::fromString(text, Qt::ISODateWithMs).toLocalTime().date());
}

// Kept across a session's loads, the learned times forget what they knew once
// full; every text, known or converted again, reads as its own conversion.
void TestKVLocalDates::learnedTimesStayRightPastTheirLimit()
{
    useZone("Europe/Berlin");
    KVLocalLearnedTimes times;
    const QDateTime from(QDate(2026, 3, 28), QTime(12, 0), Qt::UTC);
    for (int pass = 0; pass < 2; ++pass) {
        // Ten texts more than the limit overfill the store in the first pass; the second pass then
        // asks for the early texts again.
        for (int text = 0; text < KVLocalLearnedTimes::KnownLimit + 10; ++text) {
            const QString written = from.addSecs(text * 61).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"));
            QCOMPARE(times.ofText(written), QDateTime::fromString(written, Qt::ISODateWithMs).toLocalTime());
            // QDateTime compares instants, so a result left in UTC would pass the comparison
            // above; the time spec has to be checked by itself.
            QCOMPARE(times.ofText(written).timeSpec(), Qt::LocalTime);
        }
    }
    QCOMPARE(times.ofText(QVariant()), QDateTime());
}

KV_TEST_MAIN(TestKVLocalDates)
#include "tst_kvlocaldates.moc"
