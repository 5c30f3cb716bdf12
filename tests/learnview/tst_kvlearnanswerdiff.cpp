#include <memory>

#include <QDesktopServices>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSplitter>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QUuid>
#include <QWebEnginePage>

#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVFakeClock.h"
#include "KVFileCard.h"
#include "KVFixedPlatformIdentity.h"
#include "KVHtmlProcessor.h"
#include "KVLanguageText.h"
#include "KVLearnFixture.h"
#include "KVLearnView.h"
#include "KVLearnViewFixture.h"
#include "KVMediaContainer.h"
#include "KVOptionController.h"
#include "KVRandomSource.h"
#include "KVRegistryDAOAccessor.h"
#include "KVScriptedDialogPresenter.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVTestMain.h"
#include "KVUrlRecorder.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "KvLearnAnswerDiffView.h"
#include "texts/database.h"
#include "texts/learnview.h"

// kv-test: allow-warnings

namespace {
constexpr int Lesson = KVLearnViewFixture::Lesson;
const int PageWaitMs = 20000;

// A page that keeps the arguments of every call and answers with a set value.
const QString EchoPage = QStringLiteral(
    "<html><head><script>"
    "var calls = []; var answer = 0;"
    "function showVocabQuestion(side) { calls.push([side]); return 1; }"
    "function createVocabAnswer(given, expected, text) { calls.push([given, expected, text]); return answer; }"
    "</script></head><body></body></html>");

QVariant evaluate(QWebEngineView* view, const QString& script)
{
    QVariant value;
    QEventLoop loop;
    view->page()->runJavaScript(script, [&](const QVariant& result) {
        value = result;
        loop.quit();
    });
    QTimer::singleShot(PageWaitMs, &loop, SLOT(quit()));
    loop.exec();
    return value;
}

}

class TestKVLearnAnswerDiff : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void resultEvaluation_data();
    void resultEvaluation();
    void pageResultSetsTheButtons_data();
    void pageResultSetsTheButtons();
    void pageAnswerThatIsNoNumber();
    void blanksArriveAsAnEmptyAnswer();
    void hostileTextsArriveUnchanged_data();
    void hostileTextsArriveUnchanged();
    void cardScriptsRunNothing();
    void linkClickGoesNowhere();
    void windowsOnlyForWebAddresses();
    void splitterStatesStoredAndRestored();
    void lateResultForAnotherCardIsDropped();
    void screenshot();

private:
    void startVocabularySession(int cards = 1);
    // Waits until the page's script has defined the name.
    void waitForPage(KvLearnAnswerDiffView* view, const QString& name = QStringLiteral("createVocabAnswer"));
    QPushButton* button(const QString& name) const;
    QTextEdit* answerPane() const;
    QJsonArray echoCalls(KvLearnAnswerDiffView* view);
    void typeAndShowAnswer(const QString& typed);

    std::unique_ptr<KVLearnViewFixture> m_pSetup;
};

void TestKVLearnAnswerDiff::initTestCase()
{
    KVLearnViewFixture::signInUser();
}

void TestKVLearnAnswerDiff::cleanupTestCase()
{
    KVHtmlProcessor::destroy();
}

void TestKVLearnAnswerDiff::init()
{
    m_pSetup = std::make_unique<KVLearnViewFixture>(5);
}

void TestKVLearnAnswerDiff::cleanup()
{
    m_pSetup.reset();
}

void TestKVLearnAnswerDiff::startVocabularySession(int cards)
{
    m_pSetup->data().addCards(Lesson, 1, cards, 1);
    KVDatabase* database = KVDatabaseFactory::getInstance()->getDatabase();
    for (int id = 1; id <= cards; ++id) {
        KVFileCard card;
        QVERIFY(database->loadFilecard(id, card));
        card.setFilecardType(KVConnection::FilecardTypeVocabulary);
        card.setQuestion(QStringLiteral("<p>das Haus</p>"));
        card.setAnswer(QStringLiteral("<p>house</p>"));
        card.setModified(true);
        QVERIFY(database->storeFilecard(&card, Lesson, false));
    }
    KVLearnView* view = m_pSetup->createView(true);
    waitForPage(view->answerDiffView());
    waitForPage(view->questionDiffView());
    m_pSetup->startSession(KVLearningMethod::SequenceId);
    QVERIFY(view->learnController());
}

void TestKVLearnAnswerDiff::waitForPage(KvLearnAnswerDiffView* view, const QString& name)
{
    QTRY_VERIFY_WITH_TIMEOUT(evaluate(view, "typeof " + name).toString() != QStringLiteral("undefined"), PageWaitMs);
}

QPushButton* TestKVLearnAnswerDiff::button(const QString& name) const
{
    return m_pSetup->button(name);
}

QTextEdit* TestKVLearnAnswerDiff::answerPane() const
{
    return m_pSetup->pane("textEditAnswer");
}

QJsonArray TestKVLearnAnswerDiff::echoCalls(KvLearnAnswerDiffView* view)
{
    return QJsonDocument::fromJson(evaluate(view, "JSON.stringify(calls)").toString().toUtf8()).array();
}

void TestKVLearnAnswerDiff::typeAndShowAnswer(const QString& typed)
{
    QTextEdit* pane = answerPane();
    pane->clear();
    QTest::keyClicks(pane, typed);
    QTest::mouseClick(button("pushButtonShowAnswer"), Qt::LeftButton);
}

void TestKVLearnAnswerDiff::resultEvaluation_data()
{
    QTest::addColumn<QVariant>("result");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("entered");
    QTest::newRow("0") << QVariant(0) << 0 << true;
    QTest::newRow("2") << QVariant(2) << 2 << true;
    QTest::newRow("-1") << QVariant(-1) << 0 << false;
    QTest::newRow("abc") << QVariant("abc") << 9999 << false;
    QTest::newRow("no value") << QVariant() << 9999 << false;
}

void TestKVLearnAnswerDiff::resultEvaluation()
{
    QFETCH(QVariant, result);
    QFETCH(int, count);
    QFETCH(bool, entered);
    const QPair<int, bool> evaluated = KvLearnAnswerDiffView::evaluateResult(result);
    QCOMPARE(evaluated.first, count);
    QCOMPARE(evaluated.second, entered);
}

void TestKVLearnAnswerDiff::pageResultSetsTheButtons_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("errors");
    QTest::addColumn<bool>("nextShown");
    QTest::addColumn<bool>("rightShown");
    QTest::addColumn<bool>("wrongShown");
    QTest::addColumn<QString>("rightText");
    QTest::newRow("right: 0 errors") << "house" << 0 << true << false << false << "";
    QTest::newRow("mouse: 2 errors") << "mouse" << 2 << true << true << false
                                     << KVLanguageText::ui(KVTextId::LearnKnownAllTheSame);
    QTest::newRow("nothing typed: -1") << "" << -1 << false << true << true << KVLanguageText::ui(KVTextId::LearnRight);
}

void TestKVLearnAnswerDiff::pageResultSetsTheButtons()
{
    QFETCH(QString, typed);
    QFETCH(int, errors);
    QFETCH(bool, nextShown);
    QFETCH(bool, rightShown);
    QFETCH(bool, wrongShown);
    QFETCH(QString, rightText);
    startVocabularySession();
    QSignalSpy finished(m_pSetup->view()->answerDiffView(), SIGNAL(signalDiffMatchPatchFinished(int, bool)));
    typeAndShowAnswer(typed);
    QVERIFY(!button("pushButtonGetNextFileCardAfterMC")->isEnabled());
    QVERIFY(finished.wait(PageWaitMs));
    QCOMPARE(finished.first().at(0).toInt(), qMax(errors, 0));
    QCOMPARE(finished.first().at(1).toBool(), errors >= 0);
    QVERIFY(button("pushButtonGetNextFileCardAfterMC")->isEnabled());
    QCOMPARE(button("pushButtonGetNextFileCardAfterMC")->isVisible(), nextShown);
    QCOMPARE(button("pushButtonTrue")->isVisible(), rightShown);
    QCOMPARE(button("pushButtonFalse")->isVisible(), wrongShown);
    if (!rightText.isEmpty())
        QCOMPARE(button("pushButtonTrue")->text(), rightText);
    if (errors == 0)
        QVERIFY(m_pSetup->view()->lastAnswerRight());
    const QString shown = evaluate(m_pSetup->view()->answerDiffView(), "document.body.innerText").toString();
    QVERIFY2(shown.contains("house"), qPrintable(shown));
    if (errors > 0) {
        QCOMPARE(evaluate(m_pSetup->view()->answerDiffView(), "document.querySelectorAll('ins, del').length").toInt(), errors);
        QTest::mouseClick(button("pushButtonGetNextFileCardAfterMC"), Qt::LeftButton);
        QCOMPARE(m_pSetup->data().wrongCountOf(1), 1);
    }
}

void TestKVLearnAnswerDiff::pageAnswerThatIsNoNumber()
{
    startVocabularySession();
    KvLearnAnswerDiffView* view = m_pSetup->view()->answerDiffView();
    view->setPageTemplate(EchoPage);
    waitForPage(view, "calls");
    evaluate(view, "answer = 'abc'; 0");
    QSignalSpy finished(view, SIGNAL(signalDiffMatchPatchFinished(int, bool)));
    typeAndShowAnswer("house");
    QVERIFY(finished.wait(PageWaitMs));
    QCOMPARE(finished.first().at(0).toInt(), 9999);
    QCOMPARE(finished.first().at(1).toBool(), false);
    QVERIFY(button("pushButtonGetNextFileCardAfterMC")->isEnabled());
    QVERIFY(button("pushButtonTrue")->isVisible());
    QVERIFY(button("pushButtonFalse")->isVisible());
}

void TestKVLearnAnswerDiff::blanksArriveAsAnEmptyAnswer()
{
    startVocabularySession();
    KvLearnAnswerDiffView* view = m_pSetup->view()->answerDiffView();
    view->setPageTemplate(EchoPage);
    waitForPage(view, "calls");
    QSignalSpy finished(view, SIGNAL(signalDiffMatchPatchFinished(int, bool)));
    typeAndShowAnswer("   ");
    QVERIFY(finished.wait(PageWaitMs));
    const QJsonArray calls = echoCalls(view);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).toArray().at(0).toString(), QString());
}

void TestKVLearnAnswerDiff::hostileTextsArriveUnchanged_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("double quote") << "say \"hi\"";
    QTest::newRow("backslash") << "back\\slash\\";
    QTest::newRow("line break") << "two\nlines\r\n";
    QTest::newRow("line separator") << QString("a") + QChar(0x2028) + "b" + QChar(0x2029);
    QTest::newRow("script end") << "</script><script>calls = null;</script>";
}

void TestKVLearnAnswerDiff::hostileTextsArriveUnchanged()
{
    QFETCH(QString, text);
    KvLearnAnswerDiffView view;
    view.initWebViewSettings();
    view.setPageTemplate(EchoPage);
    waitForPage(&view, "calls");
    QSignalSpy finished(&view, SIGNAL(signalDiffMatchPatchFinished(int, bool)));
    view.showAnswerResult(text, QStringLiteral("<p>house</p>"));
    QVERIFY(finished.wait(PageWaitMs));
    const QJsonArray calls = echoCalls(&view);
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.at(0).toArray().at(0).toString(), text);
}

void TestKVLearnAnswerDiff::cardScriptsRunNothing()
{
    KvLearnAnswerDiffView view;
    view.initWebViewSettings();
    view.resize(400, 300);
    view.show();
    waitForPage(&view);
    evaluate(&view, "document.title = 'clean'; 0");
    view.showQuestion(QStringLiteral("<p>Haus</p><img src=\"missing.png\" onerror=\"document.title='ran'\">"
                                     "<script>document.title='script';</script>"
                                     "<a id=\"link\" href=\"javascript:document.title='link'\">x</a>"));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(&view, "document.body.innerText.indexOf('Haus') >= 0").toBool(), true,
                              PageWaitMs);
    QTest::qWait(300);
    QCOMPARE(evaluate(&view, "document.title").toString(), QStringLiteral("clean"));
    QCOMPARE(evaluate(&view, "document.querySelectorAll('#content [onerror], #content script').length").toInt(), 0);
    QVERIFY(!evaluate(&view, "document.getElementById('link').hasAttribute('href')").toBool());
}

void TestKVLearnAnswerDiff::linkClickGoesNowhere()
{
    KVUrlRecorder recorder({"https"});
    KvLearnAnswerDiffView view;
    view.initWebViewSettings();
    waitForPage(&view);
    const QUrl before = view.page()->url();
    view.showQuestion(QStringLiteral("<a id=\"out\" href=\"https://example.org/away\">weg</a>"));
    QTRY_COMPARE_WITH_TIMEOUT(evaluate(&view, "document.getElementById('out') !== null").toBool(), true, PageWaitMs);
    evaluate(&view, "document.getElementById('out').click(); 0");
    QTest::qWait(500);
    QCOMPARE(view.page()->url(), before);
    QCOMPARE(evaluate(&view, "typeof createVocabAnswer").toString(), QStringLiteral("function"));
    QVERIFY(recorder.urls.isEmpty());
}

void TestKVLearnAnswerDiff::windowsOnlyForWebAddresses()
{
    KVUrlRecorder recorder({"https", "file", "kvx"});
    KvLearnAnswerDiffView view;
    view.initWebViewSettings();
    waitForPage(&view);
    evaluate(&view, "window.open('file:///etc/passwd'); window.open('kvx://somewhere/x'); 0");
    QTest::qWait(500);
    evaluate(&view, "window.open('https://example.org/shared'); 0");
    QTRY_COMPARE_WITH_TIMEOUT(recorder.urls.size(), 1, PageWaitMs);
    QTest::qWait(300);
    QCOMPARE(recorder.urls, QList<QUrl>{QUrl("https://example.org/shared")});
}

void TestKVLearnAnswerDiff::splitterStatesStoredAndRestored()
{
    startVocabularySession(2);
    auto* splitter = m_pSetup->view()->findChild<QSplitter*>("splitterQuestionAnswer");
    splitter->setSizes({300, 700});
    const QByteArray stored = splitter->saveState();
    QTest::mouseClick(button("pushButtonFalse"), Qt::LeftButton);
    QCOMPARE(KVUserSettingsService::getUserLearnViewGeometryQuestion(KVLearnViewFixture::User), stored);
    QVERIFY(!KVUserSettingsService::getUserLearnViewGeometryAnswer(KVLearnViewFixture::User).isEmpty());
    QCOMPARE(m_pSetup->view()->cardState(), 1);
    QCOMPARE(splitter->saveState(), stored);
}

void TestKVLearnAnswerDiff::lateResultForAnotherCardIsDropped()
{
    startVocabularySession(2);
    QSignalSpy finished(m_pSetup->view()->answerDiffView(), SIGNAL(signalDiffMatchPatchFinished(int, bool)));
    typeAndShowAnswer("house");
    // Rated by hand before the page answered: the next card is shown at once.
    QTest::mouseClick(button("pushButtonFalse"), Qt::LeftButton);
    QCOMPARE(m_pSetup->view()->cardState(), 1);
    QTest::qWait(1500);
    QCOMPARE(finished.count(), 0);
    QVERIFY(!m_pSetup->view()->lastAnswerRight());
    QVERIFY(!button("pushButtonGetNextFileCardAfterMC")->isVisible());
    QVERIFY(button("pushButtonShowAnswer")->isVisible());
    QCOMPARE(button("pushButtonTrue")->text(), KVLanguageText::ui(KVTextId::LearnRight));
}

void TestKVLearnAnswerDiff::screenshot()
{
    const QString folder = qEnvironmentVariable("KV_SCREENSHOT_DIR");
    if (folder.isEmpty())
        QSKIP("KV_SCREENSHOT_DIR names no folder");
    QFile style(":/qss/mainview_style");
    QVERIFY(style.open(QIODevice::ReadOnly));
    startVocabularySession();
    m_pSetup->view()->setStyleSheet(QString::fromUtf8(style.readAll()));
    QSignalSpy finished(m_pSetup->view()->answerDiffView(), SIGNAL(signalDiffMatchPatchFinished(int, bool)));
    typeAndShowAnswer("hause");
    QVERIFY(finished.wait(PageWaitMs));
    QTest::qWait(800);
    QVERIFY(m_pSetup->view()->grab().save(folder + "/vocabulary-card.png"));
}

KV_TEST_MAIN(TestKVLearnAnswerDiff)
#include "tst_kvlearnanswerdiff.moc"
