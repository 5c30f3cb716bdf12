/*
 * Checks that the URL provider builds the expected address for each service and function number,
 * and that parameter values reach a server unchanged. One table compares whole URLs as text; the
 * other parses the URL as the client would and reads the value back out of the path or the query.
 * The provider is a shared instance: initTestCase() gives it the base URL once, and the single
 * case that changes this has to put it back. Parameters are written as short texts and turned into
 * a hash by paramsOf().
 */
#include <QTest>
#include <QUrl>

#include "KVConnection.h"
#include "KVLoopbackRequest.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVTestMain.h"

namespace {
// Ends with a slash because the provider is expected to append the path directly, without adding a
// separator.
const QString BaseUrl = QStringLiteral("https://server.test/api/");

// "name=value;name=value" as a parameter hash; "name=" gives an empty value.
QHash<QString, QString> paramsOf(const QString& text)
{
    QHash<QString, QString> params;
    for (const QString& pair : text.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        // Only the first equals sign divides, so a value may contain more of them.
        // "userID=17;number=3" gives userID -> 17 and number -> 3. If a name is repeated, insert()
        // keeps the last value.
        const int equals = pair.indexOf(QLatin1Char('='));
        params.insert(pair.left(equals), pair.mid(equals + 1));
    }
    return params;
}

// The request as the server receives it from the URL the accessor parses.
KVLoopbackRequest receivedRequest(const QString& urlText)
{
    const QUrl url(urlText, QUrl::TolerantMode);
    KVLoopbackRequest request;
    // Without scheme and authority, the encoded path and query remain, which is what an HTTP
    // request line carries. Keeping them encoded leaves the decoding to KVLoopbackRequest, as on a
    // real request.
    request.target = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
    request.path = url.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority | QUrl::RemoveQuery);
    return request;
}
}

class TestKVServerUrlProvider : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void urlOfEveryRequest_data();
    void urlOfEveryRequest();
    void valuesArriveAsGiven_data();
    void valuesArriveAsGiven();
    void urlBeforeTheBaseUrlIsSetIsABarePath();
};

void TestKVServerUrlProvider::initTestCase()
{
    // The language shows in the URLs: the news row with an amount expects lang=German.
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    KVServerUrlProvider::instance()->setBaseUrl(BaseUrl);
}

void TestKVServerUrlProvider::urlOfEveryRequest_data()
{
    QTest::addColumn<int>("serviceType");
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("params");
    QTest::addColumn<QString>("expected");

    // Most rows need a user number; rows with further parameters append them after a semicolon, in
    // the form paramsOf() splits.
    const QString user = QStringLiteral("userID=17");
    // Takes the service number before the function number. The expected text is only the part
    // after the base URL, which urlOfEveryRequest() puts in front.
    auto row = [](const char* name, int service, int function, const QString& params, const char* expected) {
        QTest::newRow(name) << service << function << params << QString::fromLatin1(expected);
    };
    row("0 ping", 2, 0, QString(), "Ping");
    row("1 registerUser", 0, 1, user, "User/");
    row("2 logOut", 0, 2, user, "logout");
    // The @ sign has to be percent-encoded in the query, so it appears as %40.
    row("3 loadUserIDByName", 0, 3, "username=anna@example.org", "User/UserID?username=anna%40example.org");
    row("4 downloadUser", 0, 4, user, "User/17");
    row("5 downloadUserRegistrationID", 0, 5, user, "User/17/RegID");
    row("6 learning history download", 0, 6, user, "User/17/History/all");
    row("7 learning history update", 0, 7, user, "User/17/History/");
    row("8 updateUserpassword", 0, 8, user, "User/17/Password");
    row("9 resendUserpassword", 0, 9, "username=anna", "User/PassRecovery?username=anna");
    row("10 createOrUpdateDevice", 0, 10, user + ";hardwareID=HW1", "User/17/Hardware/HW1");
    row("12 category download", 0, 12, user, "User/17/Category");
    row("13 category update", 0, 13, user, "User/17/Category");
    row("14 createCategories", 0, 14, user + ";number=3", "User/17/Category/create?number=3");
    row("15 lesson download", 0, 15, user, "User/17/Lesson");
    row("16 lesson update", 0, 16, user, "User/17/Lesson");
    row("17 createLessons", 0, 17, user + ";number=2", "User/17/Lesson/create?number=2");
    row("18 card download", 0, 18, user, "User/17/FileCard");
    row("19 card update", 0, 19, user, "User/17/FileCard");
    row("20 createFilecards", 0, 20, user + ";number=4", "User/17/FileCard/create?number=4");
    row("21 user data download", 0, 21, user, "User/17/FileCard/Userdata");
    row("22 user data update", 0, 22, user, "User/17/FileCard/Userdata");
    row("23 createFilecardUserdata", 0, 23, user + ";number=1", "User/17/FileCard/Userdata/create?number=1");
    row("24 note download", 0, 24, user, "User/17/FileCard/Userdata/Note");
    row("25 note update", 0, 25, user, "User/17/FileCard/Userdata/Note");
    row("26 createFilecardUserdataNotes", 0, 26, user + ";number=5",
        "User/17/FileCard/Userdata/Note/create?number=5");
    row("27 media list brief", 0, 27, user + ";brief=true", "User/17/Media?brief=true");
    // A missing brief still leaves its name in the query with an empty value. The block size below
    // behaves differently.
    row("27 media list without brief", 0, 27, user, "User/17/Media?brief=");
    row("28 updateMediaList", 0, 28, user, "User/17/Media");
    row("29 createMediaEntities", 0, 29, user + ";number=6", "User/17/Media/create?number=6");
    row("30 media data in blocks", 0, 30, user + ";mediaID=5;blocksize=100",
        "User/17/Media/5/data?writeblocksize=100");
    // Without a blocksize the whole query is left out. The next row passes the name with an empty
    // value, and then the query stays: being absent and being empty are two cases.
    row("30 media data whole", 0, 30, user + ";mediaID=5", "User/17/Media/5/data");
    row("30 media data empty blocksize", 0, 30, user + ";mediaID=5;blocksize=",
        "User/17/Media/5/data?writeblocksize=");
    row("31 media upload in blocks", 0, 31, user + ";mediaID=5;blocksize=16400",
        "User/17/Media/5/data?readblocksize=16400");
    row("31 media upload whole", 0, 31, user + ";mediaID=5", "User/17/Media/5/data");
    row("32 media upload unencrypted", 0, 32, user + ";mediaID=5", "User/17/Media/5/unencrypted_data");
    row("34 confirmUserForLegals", 0, 34, user, "User/17/LegalConfirmation");
    row("35 checkCurrentLegalConfirmation", 0, 35, user + ";legalVersion=4", "User/17/Legal?legalVersion=4");
    row("36 getLatestLegalDocuments", 0, 36, user, "User/LegalDocuments?mandant=");
    row("37 getVideostreamingUrl", 0, 37, user + ";mediaID=9", "User/17/Media/9/stream");
    row("38 predelete", 0, 38, user, "User/17/SyncPreDelete/");
    row("39 quota", 0, 39, user, "User/17/quota");
    row("43 selection download", 0, 43, user, "User/17/Selection");
    row("44 selection update", 0, 44, user, "User/17/Selection");
    row("45 learning method download", 0, 45, user, "User/17/FileCard/MethodInfo/");
    row("46 learning method update", 0, 46, user, "User/17/FileCard/MethodInfo/");
    row("47 statistics download", 0, 47, user, "User/17/FileCard/Statistics");
    row("48 statistics update", 0, 48, user, "User/17/FileCard/Statistics");
    row("49 answer statistics", 0, 49, user, "User/17/KvAnswerStatistic/save-statistic");
    row("50 confirmUser", 0, 50, "registrationType=REGISTRATION;token=abc", "User/Confirm/REGISTRATION/abc");
    row("51 maintenance", 0, 51, user, "User/PreCall");
    row("52 option download", 0, 52, user, "User/17/Config");
    row("53 option update", 0, 53, user, "User/17/Config");
    row("54 latest news without amount", 3, 54, QString(), "News/");
    // The amount decides the form: without it the path is "News/", with it the slash goes and a
    // query with amount and language follows.
    row("54 latest news with amount", 3, 54, "amount=5", "News?amount=5&lang=German");
    row("55 all news", 3, 55, QString(), "News/all");
    row("3 other news", 3, 3, QString(), "News");
    row("57 sharing token", 4, 57, "lessonID=12", "Sharing/createLessonSharingToken/12/");
    // A missing lessonID is filled in as -1, so that the path keeps its number of segments.
    row("57 sharing token without lessonID", 4, 57, QString(), "Sharing/createLessonSharingToken/-1/");
    row("4 other sharing", 4, 4, QString(), "Sharing/");
    row("59 user name by cookie", 0, 59, user, "User/username");
    row("60 export all", 0, 60, "blocksize=8", "User/Export/all?writeblocksize=8");
    row("61 export category", 0, 61, "categoryId=3;blocksize=8", "User/Export/byCategoryId/3?writeblocksize=8");
    row("62 export lesson", 0, 62, "lessonId=4;blocksize=8", "User/Export/byLessonId/4?writeblocksize=8");
    // The names in the URL differ from those of the parameters: reimport becomes updateContent and
    // deleteNonUpdated becomes deleteNotUpdatedContent.
    row("64 import root", 0, 64, "blocksize=8;reimport=true;deleteNonUpdated=false",
        "User/Import/XML?readblocksize=8&updateContent=true&deleteNotUpdatedContent=false");
    row("65 import category", 0, 65, "categoryId=3;blocksize=8", "User/Import/XML/targetCategoryId/3?readblocksize=8");
    row("66 import lesson", 0, 66, "lessonId=4;blocksize=8", "User/Import/XML/targetLessonId/4?readblocksize=8");
    row("67 validateUser", 0, 67, user, "User/17/ValidateUserAndCourses");
    // From here on the service and function numbers do not go together or do not exist. The
    // provider must then add nothing, so the result is the bare base URL. The numbers 0, 33, 54,
    // -3 and 68 probe the gaps and both ends of the user service.
    row("user service with ping", 0, 0, user, "");
    row("user service with block number 33", 0, 33, user, "");
    row("user service with 54", 0, 54, user, "");
    row("user service with negative type", 0, -3, user, "");
    row("user service above 67", 0, 68, user, "");
    row("base service other type", 2, 4, user, "");
    row("service type 1", 1, 4, user, "");
    row("service type 5", 5, 4, user, "");
    row("service type 9 with ping", 9, 0, user, "");
}

void TestKVServerUrlProvider::urlOfEveryRequest()
{
    QFETCH(int, serviceType);
    QFETCH(int, functionType);
    QFETCH(QString, params);
    QFETCH(QString, expected);

    const QString url = KVServerUrlProvider::instance()->getUrlForRequest(
        static_cast<KVConnection::KVRequestServiceType>(serviceType),
        static_cast<KVConnection::KVFunctionType>(functionType), paramsOf(params));
    // The whole text is compared, so a trailing slash matters: function 6 ends in "all", function
    // 7 in a slash.
    QCOMPARE(url, BaseUrl + expected);
}

void TestKVServerUrlProvider::valuesArriveAsGiven_data()
{
    QTest::addColumn<int>("functionType");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("inQuery");
    // Counts the pieces between slashes, with the empty one before the first slash as 0. In
    // /api/User/17 the user number is therefore segment 3. It is unused, and set to 0, for values
    // in the query.
    QTest::addColumn<int>("segment");

    // Each special character here would change the query if left bare: & starts a new parameter,
    // and + is often read as a space.
    QTest::newRow("address with plus, ampersand and slash")
        << 3 << "username" << "a+b&c=d/e?f@example.org" << true << 0;
    QTest::newRow("recovery address") << 9 << "username" << "x/y+z&w@example.org" << true << 0;
    // "%2" is also a place marker of QString::arg(), so a token put in before a later arg() call
    // could be altered. The "%2F" must likewise arrive as three characters and not as a slash.
    QTest::newRow("token with place marker") << 50 << "token" << "t%2k%2F%2B" << false << 5;
    // Unencoded, the slashes would add segments and the ".." could be resolved away, leading to
    // user 18.
    QTest::newRow("user id with slash") << 4 << "userID" << "17/../18" << false << 3;
    // A bare # would start the fragment, and the rest of the value would no longer belong to the
    // path.
    QTest::newRow("hardware id with hash") << 10 << "hardwareID" << "HW#1 2" << false << 5;
    QTest::newRow("legal version with ampersand") << 35 << "legalVersion" << "4&x=1" << true << 0;
}

void TestKVServerUrlProvider::valuesArriveAsGiven()
{
    QFETCH(int, functionType);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(bool, inQuery);
    QFETCH(int, segment);

    QHash<QString, QString> params = paramsOf(QStringLiteral("userID=17;registrationType=REGISTRATION"));
    // Replaces the default when the row is about userID itself; otherwise it adds the one
    // parameter under test to those the path needs.
    params.insert(name, value);
    const QString url = KVServerUrlProvider::instance()->getUrlForRequest(
        KVConnection::KVRequestServiceTypeUser, static_cast<KVConnection::KVFunctionType>(functionType), params);
    const KVLoopbackRequest request = receivedRequest(url);

    if (inQuery) {
        QCOMPARE(request.queryValue(name), value);
    } else {
        // value() returns an empty text for an index past the end, so a path that is too short
        // fails the comparison instead of stopping the program.
        QCOMPARE(request.pathSegments().value(segment), value);
        // A value meant for the path must not open a query.
        QVERIFY(!request.target.contains('?'));
    }
}

void TestKVServerUrlProvider::urlBeforeTheBaseUrlIsSetIsABarePath()
{
    KVServerUrlProvider::instance()->setBaseUrl(QString());
    const QString url = KVServerUrlProvider::instance()->getUrlForRequest(
        KVConnection::KVRequestServiceTypeUser, KVConnection::KVFunctionTypeDownloadUser, paramsOf("userID=17"));
    // Restored before the comparison, because a failing QCOMPARE returns at once and would leave
    // the shared provider without its base URL.
    KVServerUrlProvider::instance()->setBaseUrl(BaseUrl);
    QCOMPARE(url, QStringLiteral("User/17"));
}

// The moc output for the test class is included after this line, as the class is defined in this
// .cpp file and not in a header.
KV_TEST_MAIN(TestKVServerUrlProvider)
#include "tst_kvserverurlprovider.moc"
