// The palette windows fix their size, which the offscreen platform warns
// about.
// kv-test: allow-warnings
#include <QAction>
#include <QEventLoop>
#include <QFile>
#include <QPushButton>
#include <QSet>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QUuid>
#include <QWebEngineScript>

#include "KVExpandingButton.h"
#include "KVFixedPlatformIdentity.h"
#include "KVFormulaButton.h"
#include "KVLatexFormulaDialog.h"
#include "KVMultilineToolBar.h"
#include "KVRegistryDAOAccessor.h"
#include "KVScreenshot.h"
#include "KVSettingsService.h"
#include "KVSystemInformation.h"
#include "KVTestMain.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "KvLatexFormulaLineEdit.h"
#include "KvLatexFormulaPage.h"
#include "KvLatexFormulaWebEngineView.h"

namespace {

const int RenderWait = 30000;
const QString Anna = QStringLiteral("anna@example.org");
const QString Bert = QStringLiteral("bert@example.org");

QVariant runInPage(QWebEnginePage* page, const QString& script)
{
    QVariant result;
    QEventLoop loop;
    page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
        result = value;
        loop.quit();
    });
    loop.exec();
    return result;
}

QString typesetSource(QWebEnginePage* page)
{
    return runInPage(page, QStringLiteral("document.querySelector('script[type^=\"math/tex\"]').text")).toString();
}

QList<QAction*> plainActions(int count, QObject* owner)
{
    QList<QAction*> actions;
    for (int index = 0; index < count; ++index)
        actions.append(new QAction(QString::number(index), owner));
    return actions;
}

QList<int> rowSizes(const KVMultilineToolBar& block)
{
    QList<int> sizes;
    for (QToolBar* row : block.rows())
        sizes.append(row->actions().size());
    return sizes;
}

}

// The formula field, the preview page, the palette widgets and the formula
// dialog with the packaged MathJax laid out beside the test programs.
class TestKVLatexFormulaDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void returnRendersAtOnce_data();
    void returnRendersAtOnce();
    void typingPostponesRendering();
    void clearButtonFollowsText();
    void pageReportsMarkerAndRefusesLinks();

    void blockRows_data();
    void blockRows();
    void popupIsPlacedBelowLeft();
    void formulaButtonEmitsItsSnippetOnce();
};

void TestKVLatexFormulaDialog::initTestCase()
{
    KVSystemInformation::instance()->installPlatformIdentity(
        std::make_unique<KVFixedPlatformIdentity>(QStringLiteral("PLATFORM-UUID"), QStringLiteral("SERIAL")));
    KVRegistryDAOAccessor::instance()->reloadSysId();
    QSettings().clear();
    KVSettingsService::addUser(Anna, QUuid::createUuid());
    KVSettingsService::addUser(Bert, QUuid::createUuid());
}

void TestKVLatexFormulaDialog::init()
{
    KVUserController::instance()->getCurrentUser()->setName(Anna);
}

void TestKVLatexFormulaDialog::returnRendersAtOnce_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("renderings");
    QTest::newRow("Return") << int(Qt::Key_Return) << int(Qt::NoModifier) << 1;
    QTest::newRow("keypad Enter") << int(Qt::Key_Enter) << int(Qt::KeypadModifier) << 0;
    QTest::newRow("letter") << int(Qt::Key_A) << int(Qt::NoModifier) << 0;
}

void TestKVLatexFormulaDialog::returnRendersAtOnce()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, renderings);
    KvLatexFormulaLineEdit field;
    field.show();
    QTest::keyClicks(&field, QStringLiteral("x^2"));
    QSignalSpy rendered(&field, &KvLatexFormulaLineEdit::signalRenderFormulaAfterTyping);
    QTest::keyClick(&field, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QCOMPARE(rendered.count(), renderings);
    if (renderings)
        QCOMPARE(rendered.first().first().toString(), QStringLiteral("x^2"));
}

void TestKVLatexFormulaDialog::typingPostponesRendering()
{
    KvLatexFormulaLineEdit field;
    field.show();
    QSignalSpy rendered(&field, &KvLatexFormulaLineEdit::signalRenderFormulaAfterTyping);
    QSignalSpy disabled(&field, &KvLatexFormulaLineEdit::signalDisableOkButton);
    for (const QChar letter : QStringLiteral("abc")) {
        QTest::keyClick(&field, letter.toLatin1());
        QTest::qWait(KvLatexFormulaLineEdit::TypingDelay / 2);
    }
    QCOMPARE(disabled.count(), 3);
    QCOMPARE(rendered.count(), 0);
    QVERIFY(rendered.wait(KvLatexFormulaLineEdit::TypingDelay * 2));
    QCOMPARE(rendered.first().first().toString(), QStringLiteral("abc"));
    QTest::qWait(KvLatexFormulaLineEdit::TypingDelay + 200);
    QCOMPARE(rendered.count(), 1);
}

void TestKVLatexFormulaDialog::clearButtonFollowsText()
{
    KvLatexFormulaLineEdit field;
    field.show();
    auto* clearButton = field.findChildren<QToolButton*>().first();
    QVERIFY(clearButton->isHidden());
    QTest::keyClicks(&field, QStringLiteral("x"));
    QVERIFY(clearButton->isVisible());
    QTest::mouseClick(clearButton, Qt::LeftButton);
    QVERIFY(field.text().isEmpty());
    QVERIFY(clearButton->isHidden());
}

void TestKVLatexFormulaDialog::pageReportsMarkerAndRefusesLinks()
{
    KvLatexFormulaWebEngineView view;
    KvLatexFormulaPage page(view.getBasePath());
    view.setPage(&page);
    view.initWebViewSettings();
    QSignalSpy finished(&page, &KvLatexFormulaPage::signalSVGRenderingFinished);
    page.showFormula(QStringLiteral("x^2"));
    QVERIFY(finished.wait(RenderWait));
    const QString before = runInPage(&page, QStringLiteral("location.href")).toString();
    runInPage(&page, QStringLiteral("var a = document.createElement('a'); a.href = 'other.html';"
                                    "document.body.appendChild(a); a.click(); true"));
    QTest::qWait(500);
    QCOMPARE(runInPage(&page, QStringLiteral("location.href")).toString(), before);
    QCOMPARE(finished.count(), 1);
}

void TestKVLatexFormulaDialog::blockRows_data()
{
    QTest::addColumn<int>("actions");
    QTest::addColumn<int>("widgets");
    QTest::addColumn<QList<int> >("rows");
    QTest::newRow("9") << 9 << 0 << QList<int>{3, 3, 3};
    QTest::newRow("10") << 10 << 0 << QList<int>{4, 4, 2};
    QTest::newRow("12") << 12 << 0 << QList<int>{4, 4, 4};
    QTest::newRow("16 with widgets last") << 11 << 5 << QList<int>{4, 4, 4, 4};
    QTest::newRow("23") << 23 << 0 << QList<int>{5, 5, 5, 5, 3};
    QTest::newRow("empty") << 0 << 0 << QList<int>{0};
}

void TestKVLatexFormulaDialog::blockRows()
{
    QFETCH(int, actions);
    QFETCH(int, widgets);
    QFETCH(QList<int>, rows);
    QObject owner;
    QList<QWidget*> buttons;
    for (int index = 0; index < widgets; ++index)
        buttons.append(new QToolButton());
    KVMultilineToolBar block(plainActions(actions, &owner), buttons);
    QCOMPARE(rowSizes(block), rows);
    if (widgets)
        QCOMPARE(block.rows().at(2)->widgetForAction(block.rows().at(2)->actions().last()), buttons.first());
}

void TestKVLatexFormulaDialog::popupIsPlacedBelowLeft()
{
    QObject owner;
    KVExpandingButton button(QIcon(), plainActions(12, &owner), QStringLiteral("group"));
    button.resize(40, 40);
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    QSignalSpy expand(&button, &KVExpandingButton::signalExpandButton);
    QSignalSpy closing(button.popup(), &KVMultilineToolBar::signalCloseExpandedButton);
    QTest::mousePress(&button, Qt::LeftButton);
    QCOMPARE(expand.count(), 1);
    QVERIFY(!button.popup()->isVisible());
    QVERIFY(!button.isDown());
    const QPoint corner = button.mapToGlobal(QPoint(0, 0));
    QCOMPARE(button.popup()->pos(), QPoint(corner.x() - 170, corner.y() + button.height() + 13));
    // The move reaches the popup when it is shown, and asks for it to close.
    button.popup()->show();
    QVERIFY(closing.count() >= 1);
}

void TestKVLatexFormulaDialog::formulaButtonEmitsItsSnippetOnce()
{
    KVFormulaButton button(QStringLiteral("frac.png"), QStringLiteral("\\frac{a}{b}"), QStringLiteral("tip"));
    QToolBar row;
    row.addAction(&button);
    QSignalSpy clicked(&button, &KVFormulaButton::signalClicked);
    QTest::mouseClick(row.widgetForAction(&button), Qt::LeftButton);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.first().first().toString(), QStringLiteral("\\frac{a}{b}"));
}

KV_TEST_MAIN(TestKVLatexFormulaDialog)
#include "tst_kvlatexformuladialog.moc"
