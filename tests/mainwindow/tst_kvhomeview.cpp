/*
 * Runs the home page and its parts against a loopback server, a test database and a fake clock:
 * the news and to-do columns, the news popup, the welcome line and the account check. Before a
 * test, init() signs one account in, empties the server's news and request log and builds a fresh
 * page. A test then fills the server or the database, calls a slot of the page and reads the
 * result from rows, signals, stored options or recorded requests. The server process and its
 * account last for the whole run, while database, clock and page are replaced for each test. The
 * page depends on the other three, so it is built last and destroyed first.
 */
#include <memory>

#include <QFontMetrics>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSizeGrip>
#include <QTest>
#include <QTimer>
#include <QWebEngineSettings>
#include <QWebEngineView>

#include "KVDatabase.h"
#include "KVDialogStyle.h"
#include "KVFakeClock.h"
#include "KVHomeHeaderView.h"
#include "KVHomeViewColumn.h"
#include "KVHomeviewContentWidget.h"
#include "KVLanguageText.h"
#include "KVLoopbackServerProcess.h"
#include "KVNews.h"
#include "KVNewHomeview.h"
#include "KVNewsPopup.h"
#include "KVNewsPopupWebEnginePage.h"
#include "KVOptionController.h"
#include "KVRestfulCommunicationService.h"
#include "KVScreenshot.h"
#include "KVScriptedDialogPresenter.h"
#include "KVServerUrlProvider.h"
#include "KVSettingsService.h"
#include "KVTestAccount.h"
#include "KVTestDatabase.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "texts/mainwindow-home.h"
#include "texts/mainwindow.h"

namespace {

// The three Anna strings go to createAccount() once and to signIn() before each test, so both
// sides have to use the same values. welcomeName() also puts the login back to this one.
const QString Anna = QStringLiteral("anna@example.org");
const QString AnnaPassword = QStringLiteral("geheim");
const QString AnnaRegistrationId = QStringLiteral("registration-anna");
// Typed qint64 because products such as 23 * HourMs are streamed into a qint64 column, and QTest
// checks a cell's type against its column. 23 * HourMs gives 82800000.
const qint64 HourMs = 3600000;
// Handed to injectFault() as functionType by the two tests that let the account check fail. It has
// to match the request that slotPreSyncValidation() sends, or the fault would not be met.
const int ValidateUserFunction = 67;

// Builds one item in the JSON form that setNews() serves. createdDate counts milliseconds since
// the epoch and falls on 5 March at 10:00 UTC, so the day is the same in nearly every time zone.
// openPopupPaintsTheNewsOverItsHeight() relies on that day in the popup's title.
QJsonObject newsItem(int id, const QString& title, const QString& body)
{
    return QJsonObject{{QStringLiteral("newsID"), id},
                       {QStringLiteral("language"), QStringLiteral("German")},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("body"), body},
                       {QStringLiteral("createdDate"), 1772704800000.0}};
}

// Joins Wort0 to Wort299 with blanks into one paragraph of 2289 characters. It has to be longer
// than the largest teaser the height budget allows, otherwise the lower bound in
// longBodiesFollowTheHeightBudget() would not hold.
QString longBody()
{
    QStringList words;
    for (int i = 0; i < 300; ++i)
        words.append(QStringLiteral("Wort%1").arg(i));
    return QStringLiteral("<p>") + words.join(QLatin1Char(' ')) + QStringLiteral("</p>");
}

// Stops at the first pixel whose grey value is below 128, which is enough to tell text from an
// empty light page. An empty picture has no pixels to visit and gives false, so a caller can poll
// with it until something is painted.
bool showsDarkPixels(const QImage& picture)
{
    for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x) {
            if (qGray(picture.pixel(x, y)) < 128)
                return true;
        }
    }
    return false;
}

// Reads back the time of the last account check as text, under the same key that storeValidation()
// writes. With nothing stored the result is empty, which otherValidationErrorChangesNothing()
// checks.
QString storedValidation()
{
    QString value;
    KVOptionController::getOptionkey(QString::fromLatin1(KVNewHomeview::LastValidationOption), value);
    return value;
}

}

// QTest runs the private slots in the order they are declared and finds the rows of a test in the
// slot of the same name with _data added. A renamed test therefore needs its _data slot renamed
// too. initTestCase(), init() and cleanup() are names that QTest itself looks for.
class TestKVHomeView : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void newsFromTheServer_data();
    void newsFromTheServer();
    void longBodiesFollowTheHeightBudget_data();
    void longBodiesFollowTheHeightBudget();
    void noNewsShowsThePlaceholder();
    void maintenanceShowsTheStoredNews();
    void openPopupSkipsTheRefresh();
    void onlyALeftReleaseOpensAPopup_data();
    void onlyALeftReleaseOpensAPopup();
    void placeholderAndTodoRowsOpenNoPopup();
    void popupPageRunsNoScript();
    void popupLeavingOnlySignals();
    void todoLabels_data();
    void todoLabels();
    void todoRowsAlternateAndKeepTheirHeight();
    void reentryFollowsTheCardsAndTheDay_data();
    void reentryFollowsTheCardsAndTheDay();
    void columnClearStartsTheColoursAgain();
    void welcomeName_data();
    void welcomeName();
    void freshness_data();
    void freshness();
    void syncActionValidatesWhenNotFresh();
    void forbiddenValidationSignsOut();
    void otherValidationErrorChangesNothing();
    void headerViewSignalsOnRelease();
    void openPopupPaintsTheNewsOverItsHeight();

private:
    void showHome();
    bool refreshNews();
    void showNews(const QJsonArray& news);
    KVHomeviewContentWidget* firstNewsRow() const;
    void storeValidation(qint64 atMs);

    // Lives as long as the test object, so news, maintenance mode and recorded requests would
    // carry over from one test to the next. init() resets all three.
    KVLoopbackServerProcess m_server;
    // The id the server gave the account, 0 until initTestCase() has run. init() passes it to
    // signIn() as text.
    qint64 m_annaId = 0;
    // Members are destroyed in reverse order, so the page still goes before the clock and the
    // clock before the database if cleanup() did not get to release them.
    std::unique_ptr<KVTestDatabase> m_pDatabase;
    std::unique_ptr<KVFakeClock> m_pClock;
    std::unique_ptr<KVNewHomeview> m_pHome;
};

// The server has to run before its base URL can be handed to the URL provider, and the account can
// only be created after that. When a check fails in here, QTest does not run the tests that
// follow.
void TestKVHomeView::initTestCase()
{
    KVTestAccount::installFixedMachine();
    QVERIFY2(m_server.start(), qPrintable(m_server.errorText()));
    KVServerUrlProvider::instance()->setBaseUrl(m_server.baseUrl());
    m_annaId = m_server.createAccount(Anna, AnnaPassword, AnnaRegistrationId);
    QVERIFY(m_annaId > 0);
}

// The settings are cleared first, so that the language and sign-in set afterwards are not wiped
// again. The page comes last, when account, database, clock and server are ready for it.
void TestKVHomeView::init()
{
    QSettings().clear();
    KVSettingsService::setProgramLanguage(QStringLiteral("DE"));
    KVTestAccount::signIn(Anna, AnnaPassword, AnnaRegistrationId, QString::number(m_annaId));
    m_pDatabase = std::make_unique<KVTestDatabase>();
    m_pDatabase->create();
    // A fixed noon keeps the expected texts constant: today is 5 March, and two days later is
    // Saturday, 7 March. Noon also leaves room for validation times some hours before or after.
    m_pClock = std::make_unique<KVFakeClock>(QDateTime(QDate(2037, 3, 5), QTime(12, 0)));
    QVERIFY(m_server.setMaintenance(false));
    QVERIFY(m_server.setNews(QJsonArray()));
    // The last of the server calls, so that tests can compare the size of requests() with absolute
    // numbers such as 0 or 1.
    QVERIFY(m_server.clearRequests());
    m_pHome = std::make_unique<KVNewHomeview>();
    m_pHome->resize(900, 800);
}

// After the page is gone, open requests are given time to end while clock and database still
// exist, so that a late answer does not find them destroyed.
void TestKVHomeView::cleanup()
{
    m_pHome.reset();
    QTRY_COMPARE(KVRestfulCommunicationService::instance()->getSizeOfAccessoren(), 0);
    m_pClock.reset();
    m_pDatabase.reset();
    // The current user is shared by the whole process. Without this the names set by welcomeName()
    // would show up in later tests.
    KVUserController::instance()->getCurrentUser()->setFirstAndLastName(QString(), QString());
}

// Used by the tests that click on rows; the others read the rows of a page that is never shown.
// The size is settled before show(), so the page appears with its final layout.
void TestKVHomeView::showHome()
{
    KVDialogStyle::settleSizeBeforeShowing(m_pHome.get());
    m_pHome->show();
}

// Runs one refresh and waits until its news download has been stored and shown.
bool TestKVHomeView::refreshNews()
{
    // The spy has to exist before the slot is called. wait() returns true for a signal that
    // arrives while it is waiting, and false after ten seconds without one.
    QSignalSpy loaded(KVRestfulCommunicationService::instance(), SIGNAL(signalNewsLoaded()));
    m_pHome->slotLoadNewsAgain();
    return loaded.wait(10000);
}

// Replaces the server's whole news list and loads it into the page. When it returns without a
// failure, the rows can be read at once without further waiting.
void TestKVHomeView::showNews(const QJsonArray& news)
{
    QVERIFY(m_server.setNews(news));
    QVERIFY(refreshNews());
}

// Gives nullptr for a column without rows, which lets maintenanceShowsTheStoredNews() poll it. The
// column owns the row and destroys it when it is cleared, so fetch it again after a refresh.
KVHomeviewContentWidget* TestKVHomeView::firstNewsRow() const
{
    const QList<KVHomeviewContentWidget*> rows = m_pHome->newsColumn()->rows();
    return rows.isEmpty() ? nullptr : rows.first();
}

// Stores the time as decimal milliseconds, the form that the tests expect from the page after a
// successful check.
void TestKVHomeView::storeValidation(qint64 atMs)
{
    KVOptionController::setOptionkey(QString::fromLatin1(KVNewHomeview::LastValidationOption), QString::number(atMs));
}

// The teaser drops the last word and adds three dots, except that a single word is kept. "Neue
// Karten im Shop heute" becomes "Neue Karten im Shop...", and the two paragraphs "Erste" and
// "Zweite Zeile" are joined with a blank before "Zeile" is dropped.
void TestKVHomeView::newsFromTheServer_data()
{
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("teaser");
    QTest::newRow("one line loses its last word") << "<p>Neue Karten im <b>Shop</b> heute</p>"
                                                  << "Neue Karten im Shop...";
    QTest::newRow("one word") << "<p>Hallo</p>" << "Hallo...";
    QTest::newRow("line breaks become spaces") << "<p>Erste</p><p>Zweite Zeile</p>" << "Erste Zweite...";
    // The entities decode to real angle brackets, so the teaser contains something that looks like
    // a link. It must reach the label as characters and not as markup.
    QTest::newRow("markup stays text") << "<p>&lt;a href=x&gt;Link&lt;/a&gt; jetzt</p>" << "<a href=x>Link</a>...";
}

void TestKVHomeView::newsFromTheServer()
{
    QFETCH(QString, body);
    QFETCH(QString, teaser);
    showNews({newsItem(1, QStringLiteral("<i>Neu</i>"), body)});
    QCOMPARE(m_pHome->newsColumn()->rows().size(), 1);
    KVHomeviewContentWidget* row = firstNewsRow();
    QVERIFY(row->isRealItem());
    QCOMPARE(row->bodyText(), teaser);
    // Only the end is compared because the row puts the creation date and a comma before the
    // title.
    QVERIFY(row->titleText().endsWith(QStringLiteral(", <i>Neu</i>")));
    // A QLabel guesses the format by default and would show the i tags as italics. Plain text has
    // to be set explicitly on both labels.
    QCOMPARE(row->findChild<QLabel*>(QStringLiteral("titleLabel"))->textFormat(), Qt::PlainText);
    QCOMPARE(row->findChild<QLabel*>(QStringLiteral("bodyLabel"))->textFormat(), Qt::PlainText);
    // No popup, and so no web view, before the first click.
    QVERIFY(!row->newsPopup());
}

// The page shows at most four items, so five stored ones give four rows. The four share the height
// that a single item has to itself: 360 / 4 = 90 pixels each.
void TestKVHomeView::longBodiesFollowTheHeightBudget_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("heightBudget");
    QTest::addColumn<int>("linesSubtracted");
    QTest::newRow("one item") << 1 << 1 << 360 << 3;
    QTest::newRow("five stored") << 5 << 4 << 90 << 2;
}

// The teaser fills the lines that the item's share of the height leaves.
void TestKVHomeView::longBodiesFollowTheHeightBudget()
{
    QFETCH(int, stored);
    QFETCH(int, shown);
    QFETCH(int, heightBudget);
    QFETCH(int, linesSubtracted);
    QJsonArray news;
    for (int id = 1; id <= stored; ++id)
        news.append(newsItem(id, QStringLiteral("Titel %1").arg(id), longBody()));
    showNews(news);
    QCOMPARE(m_pHome->newsColumn()->rows().size(), shown);
    KVHomeviewContentWidget* row = firstNewsRow();
    // All sizes are measured with the row's own fonts, so the expected range follows whatever
    // fonts the machine has.
    const QFontMetrics body(row->getBodyFont());
    const QSize title = QFontMetrics(row->getTitleFont()).size(Qt::TextSingleLine, row->titleText());
    const int width = 264;
    // Adding 1 before cutting off the fraction rounds up: a title 300 pixels wide takes int(1.14 +
    // 1) = 2 lines of 264 pixels.
    const int titleLines = int(title.width() / double(width) + 1);
    // Example for a budget of 90 with a one-line title 20 pixels high and a body line of 14:
    // int(70 / 14.0) - 2 leaves 3 lines. The teaser must then be wider than 528 and at most 792
    // pixels, so the last line is at least begun.
    const int lines = int((heightBudget - title.height() * titleLines) / double(body.height())) - linesSubtracted;
    const int teaserWidth = body.horizontalAdvance(row->bodyText());
    QVERIFY(row->bodyText().endsWith(QStringLiteral("...")));
    QVERIFY2(teaserWidth <= lines * width, qPrintable(QString::number(teaserWidth)));
    QVERIFY2(teaserWidth > (lines - 1) * width, qPrintable(QString::number(teaserWidth)));
}

// Reads straight from the new, still empty database without asking the server. The column is not
// left empty but gets one row that does not count as a real item.
void TestKVHomeView::noNewsShowsThePlaceholder()
{
    m_pHome->fillNewsFromDB();
    QCOMPARE(m_pHome->newsColumn()->rows().size(), 1);
    KVHomeviewContentWidget* row = firstNewsRow();
    QVERIFY(!row->isRealItem());
    QCOMPARE(row->bodyText(), QStringLiteral("No News"));
}

void TestKVHomeView::maintenanceShowsTheStoredNews()
{
    KVNews stored;
    stored.setNewsTitle(QStringLiteral("Gespeichert"));
    stored.setNewsBody(QStringLiteral("<p>Aus der Datenbank</p>"));
    stored.setLanguageShort(QStringLiteral("DE"));
    QList<KVNews> storedList{stored};
    QVERIFY(KVTestDatabase::facade()->updateAllNewsItems(storedList));
    // The server offers a different title from the stored one, so the title shown tells which
    // source was used.
    QVERIFY(m_server.setNews({newsItem(1, QStringLiteral("Vom Server"), QStringLiteral("<p>Neu</p>"))}));
    QVERIFY(m_server.setMaintenance(true));
    QVERIFY(m_server.clearRequests());
    m_pHome->slotLoadNewsAgain();
    // The wait watches the row itself instead of the news signal, because no download is expected
    // here. Until a row exists firstNewsRow() gives nullptr, hence the test before the call.
    QTRY_VERIFY(firstNewsRow() && firstNewsRow()->isRealItem());
    QVERIFY(firstNewsRow()->titleText().endsWith(QStringLiteral("Gespeichert")));
    // Other requests are permitted during maintenance; what must not appear is a target with News
    // in it.
    for (const QJsonValue& request : m_server.requests())
        QVERIFY(!request.toObject().value(QStringLiteral("target")).toString().contains(QStringLiteral("News")));
}

// An open popup belongs to a row, so refilling the column would pull the row away from under it.
// Both ways to refill, from the server and from the database, have to leave the rows alone while
// it is open.
void TestKVHomeView::openPopupSkipsTheRefresh()
{
    showNews({newsItem(1, QStringLiteral("Erste"), QStringLiteral("<p>Eins zwei</p>"))});
    showHome();
    KVHomeviewContentWidget* row = firstNewsRow();
    QTest::mouseClick(row, Qt::LeftButton);
    QVERIFY(m_pHome->newsColumn()->newspopupIsVisible());
    // The server's list is changed so that a refresh would have something new to show.
    QVERIFY(m_server.setNews({newsItem(2, QStringLiteral("Zweite"), QStringLiteral("<p>Drei</p>"))}));
    QVERIFY(m_server.clearRequests());
    m_pHome->slotLoadNewsAgain();
    m_pHome->fillNewsFromDB();
    QCOMPARE(m_server.requests().size(), 0);
    // Compares the pointers: the same row object must still stand there, not a new one with the
    // same text.
    QCOMPARE(firstNewsRow(), row);
    row->newsPopup()->reject();
    QVERIFY(!m_pHome->newsColumn()->newspopupIsVisible());
}

void TestKVHomeView::onlyALeftReleaseOpensAPopup_data()
{
    QTest::addColumn<int>("buttonValue");
    QTest::addColumn<bool>("opens");
    QTest::newRow("left") << int(Qt::LeftButton) << true;
    QTest::newRow("right") << int(Qt::RightButton) << false;
    QTest::newRow("middle") << int(Qt::MiddleButton) << false;
}

void TestKVHomeView::onlyALeftReleaseOpensAPopup()
{
    QFETCH(int, buttonValue);
    const auto button = static_cast<Qt::MouseButton>(buttonValue);
    QFETCH(bool, opens);
    showNews({newsItem(1, QStringLiteral("Erste"), QStringLiteral("<p>Eins zwei</p>")),
              newsItem(2, QStringLiteral("Zweite"), QStringLiteral("<p>Drei vier</p>"))});
    showHome();
    KVHomeviewContentWidget* row = firstNewsRow();
    // The clicks go to the label inside the row. A plain QLabel ignores mouse events, so Qt passes
    // them on to its parent, and a user can hit the text as well as the space around it.
    auto* title = row->findChild<QLabel*>(QStringLiteral("titleLabel"));
    QTest::mousePress(title, button);
    QVERIFY(!row->newspopupIsVisible());
    QTest::mouseRelease(title, button);
    QCOMPARE(row->newspopupIsVisible(), opens);
    if (!opens)
        return;
    KVNewsPopup* popup = row->newsPopup();
    QCOMPARE(popup->size(), QSize(800, 600));
    QCOMPARE(popup->newsTitle(), row->titleText());
    // While one popup is open the other rows swallow their clicks.
    KVHomeviewContentWidget* other = m_pHome->newsColumn()->rows().at(1);
    QVERIFY(other->isBusy());
    QTest::mouseClick(other, Qt::LeftButton);
    // The popup is created by the first click that is accepted, so a missing popup proves that the
    // busy row dropped this one.
    QVERIFY(!other->newsPopup());
    popup->reject();
    QVERIFY(!popup->isVisible());
    // Closing also empties the popup's title, and the other rows stop being busy, so they accept
    // clicks again.
    QVERIFY(popup->newsTitle().isEmpty());
    QVERIFY(!other->isBusy());
}

// No news is set up, so the first news row is the placeholder. Neither it nor a to-do row has an
// article to show, and the click must not even create a popup.
void TestKVHomeView::placeholderAndTodoRowsOpenNoPopup()
{
    showHome();
    m_pHome->loadTodoItems();
    KVHomeviewContentWidget* placeholder = firstNewsRow();
    QTest::mouseClick(placeholder, Qt::LeftButton);
    KVHomeviewContentWidget* todo = m_pHome->todoColumn()->rows().first();
    QTest::mouseClick(todo, Qt::LeftButton);
    QVERIFY(!placeholder->newsPopup());
    QVERIFY(!todo->newsPopup());
}

void TestKVHomeView::popupPageRunsNoScript()
{
    KVNewsPopup popup;
    QWebEngineSettings* settings = popup.page()->settings();
    QVERIFY(!settings->testAttribute(QWebEngineSettings::JavascriptEnabled));
    QVERIFY(!settings->testAttribute(QWebEngineSettings::JavascriptCanOpenWindows));
    QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls));
    QVERIFY(!settings->testAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls));
    // The news markup is inserted unchanged between the body tags, so scripts in it are held back
    // by the settings checked above and not by escaping.
    const QString html = KVNewsPopup::pageHtml(QStringLiteral("<p style=\"color:red\">Text</p>"));
    QVERIFY(html.indexOf(QStringLiteral("font-family:sans-serif")) < html.indexOf(QStringLiteral("<body>")));
    QVERIFY(html.contains(QStringLiteral("<body><p style=\"color:red\">Text</p></body>")));
}

// The close button and Escape each emit signalClosed() and leave the popup on screen; hiding it is
// up to whoever listens. Here nobody does, so it is still visible after two signals.
void TestKVHomeView::popupLeavingOnlySignals()
{
    KVNewsPopup popup;
    KVDialogStyle::settleSizeBeforeShowing(&popup);
    popup.show();
    QSignalSpy closed(&popup, SIGNAL(signalClosed()));
    QTest::mouseClick(popup.findChild<QPushButton*>(QStringLiteral("close")), Qt::LeftButton);
    QTest::keyClick(&popup, Qt::Key_Escape);
    QCOMPARE(closed.count(), 2);
    QVERIFY(popup.isVisible());
    const QPoint start = popup.pos();
    // A drag with the right button from (5, 5) to (60, 60) must not move the popup.
    QTest::mousePress(&popup, Qt::RightButton, Qt::NoModifier, QPoint(5, 5));
    QTest::mouseMove(&popup, QPoint(60, 60));
    QTest::mouseRelease(&popup, Qt::RightButton, Qt::NoModifier, QPoint(60, 60));
    QCOMPARE(popup.pos(), start);
}

void TestKVHomeView::todoLabels_data()
{
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("todaySuffix");
    QTest::addColumn<QString>("thirdDay");
    // The texts are German, and so are their day names and separators,
    // whatever language code is stored.
    QTest::newRow("DE") << "DE" << ", 5.03:" << "Samstag, 7.03:";
    QTest::newRow("EN stored") << "EN" << ", 5.03:" << "Samstag, 7.03:";
    QTest::newRow("PT stored") << "PT" << ", 5.03:" << "Samstag, 7.03:";
}

void TestKVHomeView::todoLabels()
{
    QFETCH(QString, language);
    QFETCH(QString, todaySuffix);
    QFETCH(QString, thirdDay);
    KVSettingsService::setProgramLanguage(language);
    // Learned on the 5th in box 2, whose interval is two days: due on the 7th.
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT OR REPLACE INTO options (key, value) VALUES ('box_2_days', '2')")));
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVFileCard (id, fk_lesson_filecard) VALUES (1, 1)")));
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, "
                                                "lastLearned, fk_learning_method_id) VALUES "
                                                "(1, 2, '2037-03-05T12:00:00.000Z', 1)")));
    m_pHome->loadTodoItems();
    const QList<KVHomeviewContentWidget*> rows = m_pHome->todoColumn()->rows();
    // One row for today and one for each of the six days after it, so a row's index is its
    // distance from today in days.
    QCOMPARE(rows.size(), 7);
    QCOMPARE(rows.at(0)->titleText(), KVLanguageText::ui(KVTextId::HomeToday) + todaySuffix);
    // Only the beginning is compared, since the date follows the word for tomorrow.
    QCOMPARE(rows.at(1)->titleText().left(KVLanguageText::ui(KVTextId::HomeTomorrow).size()),
             KVLanguageText::ui(KVTextId::HomeTomorrow));
    QCOMPARE(rows.at(2)->titleText(), thirdDay);
    QCOMPARE(rows.at(0)->bodyText(), QStringLiteral("0 Karten"));
    // The card falls due two days from today and is counted in row 2. Exactly one card takes the
    // singular, while zero takes the plural.
    QCOMPARE(rows.at(2)->bodyText(), QStringLiteral("1 Karte"));
}

// The second load must replace the rows: 7 and not 14. It must also start the colours again. Seven
// rows end on secondcolor, so a sequence that simply ran on would give the new first row
// firstcolor.
void TestKVHomeView::todoRowsAlternateAndKeepTheirHeight()
{
    m_pHome->loadTodoItems();
    m_pHome->loadTodoItems();
    const QList<KVHomeviewContentWidget*> rows = m_pHome->todoColumn()->rows();
    QCOMPARE(rows.size(), 7);
    for (int index = 0; index < rows.size(); ++index) {
        QCOMPARE(rows.at(index)->height(), 59);
        QCOMPARE(rows.at(index)->property("mode").toString(),
                 index % 2 == 0 ? QStringLiteral("secondcolor") : QStringLiteral("firstcolor"));
    }
}

// The position in counts is the distance from today. The first card is due on the 7th, index 2, or
// index 1 once today is the 6th. The added card is learned on the 6th, so two days lead to the
// 8th, index 3.
void TestKVHomeView::reentryFollowsTheCardsAndTheDay_data()
{
    QTest::addColumn<bool>("cardAdded");
    QTest::addColumn<int>("daysLater");
    QTest::addColumn<QString>("todaySuffix");
    QTest::addColumn<QList<int>>("counts");
    QTest::newRow("nothing changed") << false << 0 << ", 5.03:" << QList<int>{0, 0, 1, 0, 0, 0, 0};
    QTest::newRow("a card learned") << true << 0 << ", 5.03:" << QList<int>{0, 0, 1, 1, 0, 0, 0};
    QTest::newRow("the next day") << false << 1 << ", 6.03:" << QList<int>{0, 1, 0, 0, 0, 0, 0};
}

// Each entry of the page shows the counts and days of that moment.
void TestKVHomeView::reentryFollowsTheCardsAndTheDay()
{
    QFETCH(bool, cardAdded);
    QFETCH(int, daysLater);
    QFETCH(QString, todaySuffix);
    QFETCH(QList<int>, counts);
    // Box 2's interval is two days: learned on the 5th, due on the 7th.
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT OR REPLACE INTO options (key, value) VALUES ('box_2_days', '2')")));
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVFileCard (id, fk_lesson_filecard) VALUES (1, 1), (2, 1)")));
    QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, "
                                                "lastLearned, fk_learning_method_id) VALUES "
                                                "(1, 2, '2037-03-05T12:00:00.000Z', 1)")));
    // This load stands for the first visit. The second one below must not show anything remembered
    // from it.
    m_pHome->loadTodoItems();
    if (cardAdded)
        QVERIFY(m_pDatabase->execute(QStringLiteral("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, "
                                                    "lastLearned, fk_learning_method_id) VALUES "
                                                    "(2, 2, '2037-03-06T12:00:00.000Z', 1)")));
    m_pClock->advanceSecs(daysLater * 86400);
    m_pHome->loadTodoItems();
    const QList<KVHomeviewContentWidget*> rows = m_pHome->todoColumn()->rows();
    QCOMPARE(rows.size(), counts.size());
    QCOMPARE(rows.first()->titleText(), KVLanguageText::ui(KVTextId::HomeToday) + todaySuffix);
    for (int day = 0; day < counts.size(); ++day)
        QCOMPARE(rows.at(day)->bodyText(), counts.at(day) == 1 ? QStringLiteral("1 Karte")
                                                               : QStringLiteral("%1 Karten").arg(counts.at(day)));
}

// With alternating colours the first place gets secondcolor and the second place firstcolor, as in
// the to-do column. The row added before alternation is switched on has firstcolor. The column
// takes over the rows it is given, since clear() destroys them.
void TestKVHomeView::columnClearStartsTheColoursAgain()
{
    KVHomeViewColumn column(QStringLiteral("Spalte"), QStringLiteral("Knopf"));
    QVERIFY(!column.newspopupIsVisible());
    column.clear();
    auto* first = new KVHomeviewContentWidget(nullptr, QStringLiteral("a"), QStringLiteral("b"));
    column.addContentWidget(first);
    QCOMPARE(first->property("mode").toString(), QStringLiteral("firstcolor"));
    column.setAlternatingRowColors(true);
    // A QPointer turns null when its object is destroyed, which shows below that clear() deletes
    // the rows at once and not later from the event loop.
    QPointer<KVHomeviewContentWidget> second = new KVHomeviewContentWidget(nullptr, QString(), QString());
    column.addContentWidget(second);
    QCOMPARE(second->property("mode").toString(), QStringLiteral("firstcolor"));
    column.clear();
    QVERIFY(second.isNull());
    auto* again = new KVHomeviewContentWidget(nullptr, QString(), QString());
    column.addContentWidget(again);
    QCOMPARE(again->property("mode").toString(), QStringLiteral("secondcolor"));
}

// A first name wins over the login. Without one the login is shown with a capital first letter,
// unless it is an e-mail address, which stays as typed.
void TestKVHomeView::welcomeName_data()
{
    QTest::addColumn<QString>("login");
    QTest::addColumn<QString>("firstName");
    QTest::addColumn<QString>("lastName");
    QTest::addColumn<QString>("shown");
    QTest::newRow("lower-case login") << "anna" << "" << "" << "Anna";
    QTest::newRow("e-mail login") << "anna@example.org" << "" << "" << "anna@example.org";
    QTest::newRow("first and last name") << "anna@example.org" << "Anna" << "Berg" << "Anna";
    QTest::newRow("first name only") << "anna" << "Anna" << "" << "Anna";
}

void TestKVHomeView::welcomeName()
{
    QFETCH(QString, login);
    QFETCH(QString, firstName);
    QFETCH(QString, lastName);
    QFETCH(QString, shown);
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->setName(login);
    user->setFirstAndLastName(firstName, lastName);
    // The argument has no influence on the text; the name comes from the current user.
    m_pHome->setUsername(QStringLiteral("ignored"));
    // Put back before the compare, because a failing QCOMPARE leaves the function at once.
    user->setName(Anna);
    QCOMPARE(m_pHome->findChild<QLabel*>(QStringLiteral("welcomeLabel"))->text(),
             KVLanguageText::ui(KVTextId::HomeWelcome).arg(shown));
}

// Age is counted in hours and not by the calendar: 23 and 25 hours before noon both fall on the
// previous day, yet only the first is fresh. A negative value lies in the future and is not fresh
// either.
void TestKVHomeView::freshness_data()
{
    QTest::addColumn<qint64>("validatedBeforeNowMs");
    QTest::addColumn<bool>("fresh");
    // 0 stands for no stored value.
    QTest::newRow("missing") << qint64(0) << false;
    QTest::newRow("23 hours") << 23 * HourMs << true;
    QTest::newRow("25 hours") << 25 * HourMs << false;
    QTest::newRow("ahead of now") << -2 * HourMs << false;
}

void TestKVHomeView::freshness()
{
    QFETCH(qint64, validatedBeforeNowMs);
    QFETCH(bool, fresh);
    if (validatedBeforeNowMs != 0)
        storeValidation(m_pClock->currentMSecsSinceEpoch() - validatedBeforeNowMs);
    QCOMPARE(m_pHome->userHasBeenValidatedToday(), fresh);
    QSignalSpy sync(m_pHome.get(), SIGNAL(startPostValidationSync()));
    m_pHome->slotValidateUser();
    if (fresh) {
        // With a fresh check the synchronisation starts within this call, and the server is not
        // asked at all.
        m_pHome->slotPreSyncValidation();
        QCOMPARE(sync.count(), 1);
        QCOMPARE(m_server.requests().size(), 0);
        return;
    }
    // The exact compare is possible because the fake clock gives the same time before and after
    // the wait.
    QTRY_COMPARE(storedValidation(), QString::number(m_pClock->currentMSecsSinceEpoch()));
    // slotValidateUser() only renews the check. The synchronisation is started by
    // slotPreSyncValidation(), as the next test shows.
    QCOMPARE(sync.count(), 0);
    QCOMPARE(m_server.requests().size(), 1);
}

// Nothing is stored, so the account counts as not fresh. The slot has to ask the server first,
// store the new time and then start the synchronisation, once.
void TestKVHomeView::syncActionValidatesWhenNotFresh()
{
    QSignalSpy sync(m_pHome.get(), SIGNAL(startPostValidationSync()));
    m_pHome->slotPreSyncValidation();
    QVERIFY(sync.wait(10000));
    QCOMPARE(sync.count(), 1);
    QCOMPARE(storedValidation(), QString::number(m_pClock->currentMSecsSinceEpoch()));
    QVERIFY(m_server.requests().last().toObject().value(QStringLiteral("target")).toString().contains(
        QStringLiteral("ValidateUserAndCourses")));
}

void TestKVHomeView::forbiddenValidationSignsOut()
{
    // Thirty hours is too old to be fresh, so the slot must ask the server and meets the injected
    // 403. The same text is compared at the end to show that a refused check does not renew the
    // time.
    const QString before = QString::number(m_pClock->currentMSecsSinceEpoch() - 30 * HourMs);
    storeValidation(before.toLongLong());
    QVERIFY(m_server.injectFault(QJsonObject{{QStringLiteral("functionType"), ValidateUserFunction},
                                             {QStringLiteral("kind"), QStringLiteral("status")},
                                             {QStringLiteral("status"), 403}}));
    // Has to exist before the slot runs, so that the message is recorded instead of being shown.
    KVScriptedDialogPresenter dialogs;
    QSignalSpy signOut(m_pHome.get(), SIGNAL(signalSignOutValidationFailed()));
    QSignalSpy sync(m_pHome.get(), SIGNAL(startPostValidationSync()));
    m_pHome->slotPreSyncValidation();
    QVERIFY(signOut.wait(10000));
    QCOMPARE(dialogs.presented().size(), 1);
    QCOMPARE(dialogs.presented().first().text, KVLanguageText::ui(KVTextId::HomeValidationFailedText));
    QCOMPARE(dialogs.presented().first().ticket, QString());
    QCOMPARE(sync.count(), 0);
    QCOMPARE(storedValidation(), before);
}

void TestKVHomeView::otherValidationErrorChangesNothing()
{
    QVERIFY(m_server.injectFault(QJsonObject{{QStringLiteral("functionType"), ValidateUserFunction},
                                             {QStringLiteral("kind"), QStringLiteral("status")},
                                             {QStringLiteral("status"), 500}}));
    KVScriptedDialogPresenter dialogs;
    QSignalSpy signOut(m_pHome.get(), SIGNAL(signalSignOutValidationFailed()));
    QSignalSpy sync(m_pHome.get(), SIGNAL(startPostValidationSync()));
    m_pHome->slotPreSyncValidation();
    // No signal is expected that could be waited for, so the test waits until the service has no
    // open request. The single recorded request then proves that the check did take place, which
    // gives the counts of zero below their meaning.
    QTRY_COMPARE(KVRestfulCommunicationService::instance()->getSizeOfAccessoren(), 0);
    QCOMPARE(m_server.requests().size(), 1);
    QCOMPARE(dialogs.presented().size(), 0);
    QCOMPARE(signOut.count(), 0);
    QCOMPARE(sync.count(), 0);
    QVERIFY(storedValidation().isEmpty());
}

// The header's button reports on release and not on press, the same as the news rows do.
void TestKVHomeView::headerViewSignalsOnRelease()
{
    KVHomeHeaderView header;
    QSignalSpy pressed(&header, SIGNAL(signalButtonPressed()));
    auto* button = header.findChild<QPushButton*>(QStringLiteral("imageButton"));
    QTest::mousePress(button, Qt::LeftButton);
    QCOMPARE(pressed.count(), 0);
    QTest::mouseRelease(button, Qt::LeftButton);
    QCOMPARE(pressed.count(), 1);
    // Hovering before the image paths are set leaves the button without icon.
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&header, &enter);
    QVERIFY(button->icon().isNull());
    QCOMPARE(button->size(), QSize(160, 160));
}

// The web view's first picture comes from its renderer some time after the
// page reports it loaded.
void TestKVHomeView::openPopupPaintsTheNewsOverItsHeight()
{
    QJsonArray news;
    // Five items again, so the picture shows a full column of four rows.
    for (int id = 1; id <= 5; ++id)
        news.append(newsItem(id, QStringLiteral("Neuigkeit %1").arg(id),
                             QStringLiteral("<p>Neue Lektionen sind da: Vokabeln, Grammatik und vieles mehr für "
                                            "alle, die heute weiterlernen wollen.</p>")));
    showNews(news);
    m_pHome->loadTodoItems();
    showHome();
    KVScreenshot::save(*m_pHome, QStringLiteral("homeview-news"));
    QTest::mouseClick(firstNewsRow(), Qt::LeftButton);
    KVNewsPopup* popup = firstNewsRow()->newsPopup();
    // Created on 5 March: the month is named in German.
    QVERIFY2(popup->newsTitle().startsWith(QStringLiteral("05.M\u00e4rz, Neuigkeit")), qPrintable(popup->newsTitle()));
    // The spy can be made after the click because the page loads asynchronously: loadFinished
    // comes from the event loop, which runs again in wait().
    QSignalSpy loaded(popup->page(), SIGNAL(loadFinished(bool)));
    QVERIFY(loaded.wait(20000));
    auto* view = popup->findChild<QWebEngineView*>(QStringLiteral("webView"));
    QVERIFY(QTest::qWaitFor([view] { return showsDarkPixels(view->grab().toImage()); }, 20000));
    // Below the text only the size grip's row and its 10-pixel spacer remain.
    auto* grip = popup->findChild<QSizeGrip*>();
    // QRect::bottom() is the last row inside the rectangle, so the difference is one more than the
    // real gap. The 2 allows for that and for one further pixel.
    QVERIFY(popup->height() - view->geometry().bottom() <= grip->height() + 10 + 2);
    KVScreenshot::save(*popup, QStringLiteral("homeview-newspopup"));
    popup->reject();
}

// The class is defined in a .cpp file and uses Q_OBJECT, so the output of moc has to be included
// after it or the program does not link.
KV_TEST_MAIN(TestKVHomeView)
#include "tst_kvhomeview.moc"
