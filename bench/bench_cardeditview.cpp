// The card edit view on an encrypted database, each figure beside its
// baseline of the same run (medians of five runs):
// - showing a card with 50 pictures and 20 formulas in its three sides (the
//   card set to painted) and storing one typed change (the editor's save
//   request to the stored row), beside QTextDocument::setHtml plus toHtml of
//   the same three sides, decoding the same media at their shown size with
//   QImageReader on the thread pool, as the editor does, and the raw
//   SQLCipher store of the rows our store writes (card, learning states,
//   statistics, media marks) on a connection opened before the clock;
// - paging through 1,000 text cards of a lesson on the my-lessons page with
//   the toolbar's next-card action (flush, show), per card, beside loading
//   the same cards one by one through the facade;
// - a multiple-choice card with 50 options: showing it and one keystroke in
//   an option with its store, beside a bare QTableWidget in the same place
//   with a check box and two QTextEdits holding the texts of each option,
//   shown until painted, and the raw store of the card's rows;
// - typing into a 100 KB side in the view, the toolbar following the format
//   at each key, per key, beside the same keys in a bare KVTextEdit.
// The formula dialog's figure is bench_formuladialog's.
#include <algorithm>
#include <cstdio>
#include <functional>

#include <sqlcipher/sqlite3.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTableWidget>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QUuid>
#include <QVector>

#include "KVBenchCardMedia.h"
#include "KVBenchPaintWatcher.h"
#include "KVBenchSetUp.h"
#include "KVBenchTiming.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVEditToolbar.h"
#include "KVFileCard.h"
#include "KVFileCardEditView.h"
#include "KVMedia.h"
#include "KVMediaContainer.h"
#include "KVMultipleChoiceOption.h"
#include "KVMultipleChoiceWidget.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsView.h"
#include "KVOptionController.h"
#include "KVSettingsService.h"
#include "KVTextEdit.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "Ui_KVFileCardEditView.h"
#include "Ui_KVMyLessonsView.h"

namespace {

using namespace KVBenchCardMedia;

const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
const QString User = QStringLiteral("bench@example.org");
const int Pictures = 50;
const int Formulas = 20;
const int Options = 50;
const int PagedCards = 1000;
const int Keys = 300;
// The lesson of the paged cards; the single cards go to lesson 2.
const int PagedLesson = 1;
const int CardLesson = 2;

KVDatabase* facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

void execute(const QString& statement)
{
    QSqlQuery query(QSqlDatabase::database(facade()->connectionName()));
    if (!query.exec(statement))
        std::fprintf(stderr, "setup failed: %s\n", qPrintable(statement));
}

void printFigure(const char* what, double ours, const char* baseline, double raw, const char* goal)
{
    std::printf("%-40s ours %9.2f ms   %-44s %9.2f ms   ratio %5.2f   (goal %s)\n", what, ours, baseline, raw,
                ours / raw, goal);
}

// Stores the 70 media of the card and spreads them over its three sides.
QStringList storeMediaSides(KVFileCard& card, QList<QByteArray>& media)
{
    const QString opening = QStringLiteral("<p>Pictures and formulas:</p><p>");
    QStringList sides = {opening, opening, opening};
    for (int index = 0; index < Pictures + Formulas; ++index) {
        const bool svg = index >= Pictures;
        const char* format = svg ? "svg" : (index % 2 ? "jpg" : "png");
        const QByteArray bytes = svg ? formula(index) : photo(index, index % 2 ? "JPG" : "PNG");
        KVMedia row;
        row.setMedianame(QUuid::createUuid().toString(QUuid::WithoutBraces) + "." + format);
        row.setType(KVConnection::KVMediaTypeImage);
        row.setFKFilecard(card.getID());
        row.setData(bytes);
        if (svg)
            row.setLatexFormula(QStringLiteral("x^%1 + y").arg(index));
        kvBenchRequire(facade()->storeMedia(row, true), "storeMedia");
        media.append(bytes);
        sides[index % 3] += QStringLiteral("Item %1 <img src=\"kvimage_%2\" width=\"217\" height=\"167\" /> ")
                                .arg(index)
                                .arg(row.getMediaName());
    }
    for (QString& side : sides)
        side += QStringLiteral("</p>");
    return sides;
}

void markMediaSynchronised()
{
    execute(QStringLiteral("UPDATE KVMedia SET changed = 0"));
}

void showExposed(QWidget& window)
{
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        std::fprintf(stderr, "a window was not exposed\n");
}

// Shows the card and waits until the editor has painted it.
void showAndPaint(KVFileCardEditView& view, KVFileCard* card, QWidget* painted)
{
    KVBenchPaintWatcher watcher;
    painted->installEventFilter(&watcher);
    view.slotCurrentFilecardChanged(card);
    watcher.waitForPaint();
    painted->removeEventFilter(&watcher);
}

// One key typed at the end of the editor and its store.
void typeAndStore(KVTextEdit* editor)
{
    editor->moveCursor(QTextCursor::End);
    QTest::keyClick(editor, Qt::Key_X);
    emit editor->textMustBeSaved();
}

void benchMediaCard(KVFileCardEditView& view, const QString& path)
{
    KVFileCard card;
    kvBenchRequire(facade()->storeFilecard(&card, CardLesson, false), "storeFilecard");
    QList<QByteArray> media;
    const QStringList sides = storeMediaSides(card, media);
    card.setQuestion(sides.at(0));
    card.setAnswer(sides.at(1));
    card.setCrib(sides.at(2));
    card.setModified(true);
    kvBenchRequire(facade()->storeFilecard(&card, CardLesson, false), "storeFilecard");
    Ui_KVFileCardEditView* form = view.form();
    QVector<double> showing;
    const double ours = medianOf(
        [&] {
            showing.append(kvBenchMilliseconds([&] { showAndPaint(view, &card, form->textEditQuestion->viewport()); }));
            typeAndStore(form->textEditAnswer);
        },
        [&] {
            view.slotCurrentFilecardChanged(nullptr);
            markMediaSynchronised();
        });
    RawCardStore rawStore(path, Key, card.getID());
    const double baseline = medianOf([&] {
        QString stored;
        for (const QString& side : sides) {
            QTextDocument document;
            document.setHtml(side);
            stored = document.toHtml();
        }
        decodeMedia(media);
        rawStore.store(stored);
    }, markMediaSynchronised);
    printFigure("card of 50 pictures, 20 formulas", ours, "setHtml + toHtml, decode, raw store", baseline,
                "within 2x");
    std::printf("%-40s ours %9.2f ms   (showing to painted, of the figure above)\n", "  showing", median(showing));
    view.slotCurrentFilecardChanged(nullptr);
}

// The option table as bare Qt widgets in a shown window of its size: per option a
// row of a check box item and two QTextEdits holding its answer and
// explanation, shown until painted.
void showBareOptions(QWidget* host, const QSize& size, const QStringList& texts)
{
    QTableWidget table(int(texts.size() / 2), 2, host);
    table.setGeometry(QRect(QPoint(0, 0), size));
    for (int row = 0; row < table.rowCount(); ++row) {
        auto* checkbox = new QTableWidgetItem;
        checkbox->setCheckState(row % 3 == 0 ? Qt::Checked : Qt::Unchecked);
        table.setItem(row, 0, checkbox);
        auto* cell = new QWidget;
        auto* layout = new QVBoxLayout(cell);
        for (int side = 0; side < 2; ++side) {
            auto* editor = new QTextEdit;
            editor->setHtml(texts.at(2 * row + side));
            layout->addWidget(editor);
        }
        table.setCellWidget(row, 1, cell);
    }
    KVBenchPaintWatcher watcher;
    table.viewport()->installEventFilter(&watcher);
    table.show();
    watcher.waitForPaint();
}

void benchMultipleChoice(KVFileCardEditView& view, const QString& path)
{
    KVFileCard card;
    card.setFilecardType(KVConnection::FilecardTypeMultipleChoice);
    card.setQuestion(QStringLiteral("<p>Welche Optionen sind richtig?</p>"));
    QStringList texts;
    for (int index = 0; index < Options; ++index) {
        auto* option = new KVMultipleChoiceOption(&card);
        option->setAnswer(QStringLiteral("<p>Option %1 mit etwas mehr Text</p>").arg(index));
        option->setExplanation(QStringLiteral("<p>Erklärung %1</p>").arg(index));
        option->setTrue(index % 3 == 0);
        card.addOption(option);
        texts << option->getAnswer() << option->getExplanation();
    }
    card.setModified(true);
    kvBenchRequire(facade()->storeFilecard(&card, CardLesson, false), "storeFilecard");
    KVMultipleChoiceWidget* options = view.form()->widgetMultipleChoice;
    QVector<double> showing;
    const double ours = medianOf(
        [&] {
            showing.append(kvBenchMilliseconds([&] { showAndPaint(view, &card, options); }));
            typeAndStore(options->answerOfRow(0));
        },
        [&] { view.slotCurrentFilecardChanged(nullptr); });
    const QSize optionsSize = options->size();
    view.slotCurrentFilecardChanged(nullptr);
    RawCardStore rawStore(path, Key, card.getID());
    QWidget host;
    host.resize(optionsSize);
    showExposed(host);
    const double baseline = medianOf([&] {
        showBareOptions(&host, optionsSize, texts);
        rawStore.store(card.getAnswer());
    });
    printFigure("multiple choice, 50 options", ours, "bare option table shown, raw store", baseline, "within 3x");
    std::printf("%-40s ours %9.2f ms   (showing to painted, of the figure above)\n", "  showing", median(showing));
    view.slotCurrentFilecardChanged(nullptr);
}

QString largeSide()
{
    const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank. ");
    QString html;
    for (int part = 0; part < 50; ++part)
        html += QStringLiteral("<p>") + sentence.repeated(31) + QStringLiteral("</p>");
    return html;
}

double typeKeys(KVTextEdit* editor)
{
    editor->setFocus();
    QTextCursor cursor = editor->textCursor();
    cursor.setPosition(editor->document()->characterCount() / 2);
    editor->setTextCursor(cursor);
    editor->ensureCursorVisible();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int key = 0; key < Keys; ++key) {
        QTest::keyClick(editor, char('a' + key % 26));
        QApplication::processEvents();
    }
    return timer.nsecsElapsed() / 1e6 / Keys;
}

void benchTyping(KVFileCardEditView& view)
{
    KVFileCard card;
    card.setQuestion(QStringLiteral("<p>Frage</p>"));
    card.setAnswer(largeSide());
    card.setModified(true);
    kvBenchRequire(facade()->storeFilecard(&card, CardLesson, false), "storeFilecard");
    QVector<double> ours;
    QVector<double> bare;
    for (int run = 0; run < Runs; ++run) {
        view.slotCurrentFilecardChanged(&card);
        ours.append(typeKeys(view.form()->textEditAnswer));
        view.slotCurrentFilecardChanged(nullptr);
        card.setAnswer(largeSide());
        KVTextEdit editor;
        editor.resize(view.form()->textEditAnswer->size());
        editor.setHtml(largeSide());
        showExposed(editor);
        QApplication::setActiveWindow(&editor);
        bare.append(typeKeys(&editor));
        QApplication::setActiveWindow(view.window());
    }
    printFigure("typing on a 100 KB side, per key", median(ours), "bare KVTextEdit, per key", median(bare),
                "within 1.3x");
}

void fillPagedLesson()
{
    execute("INSERT INTO KVCategory (id, title, fk_user) VALUES (1, 'Sprachen', 1)");
    execute("INSERT INTO KVLesson (id, orderID, title, fk_category, fk_parent_lesson) VALUES "
            "(1, 1, 'Geblättert', 1, 0), (2, 2, 'Einzeln', 1, 0)");
    execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                           "INSERT INTO KVFileCard (orderID, cardType, title, question, answer, crib, "
                           "fk_lesson_filecard, deleted, changed, object_changed_timestamp) SELECT i - 1, 0, 't', "
                           "'<p>Frage ' || i || '</p>', '<p>Antwort ' || i || '</p>', '', %2, 0, 0, 1 FROM n")
                .arg(PagedCards)
                .arg(PagedLesson));
    for (int method = 0; method < 3; ++method)
        execute(QString("INSERT INTO KVFilecardLearningMethod (fk_filecard, currentBox, lastLearned, "
                        "fk_learning_method_id, active, deleted, changed, object_changed_timestamp) "
                        "SELECT id, 1, '1970-01-01T00:00:00.000Z', %1, 1, 0, 0, 1 FROM KVFileCard")
                    .arg(method));
}

void benchPaging()
{
    QWidget window;
    window.resize(1180, 680);
    KVMyLessonsView page(&window);
    page.resize(1180, 680);
    showExposed(window);
    QSqlQuery first(QSqlDatabase::database(facade()->connectionName()));
    first.exec(QStringLiteral("SELECT min(id) FROM KVFileCard WHERE fk_lesson_filecard = %1").arg(PagedLesson));
    first.next();
    const int firstCard = first.value(0).toInt();
    KVMyLessonsGuiState::getInstance()->setCurrentState(1, PagedLesson, firstCard);
    KVMyLessonsGuiState::getInstance()->setEditViewNeedsReload(true);
    page.reloadView();
    QApplication::processEvents();
    QAction* next = page.form()->fileCardEditView->getEditToolbar()->nextCardAction();
    const double ours = kvBenchMilliseconds([&] {
                            for (int step = 1; step < PagedCards; ++step) {
                                next->trigger();
                                QApplication::processEvents();
                            }
                        })
                        / (PagedCards - 1);
    const double baseline = kvBenchMilliseconds([&] {
                                for (int id = firstCard; id < firstCard + PagedCards; ++id) {
                                    KVFileCard card;
                                    facade()->loadFilecard(id, card);
                                }
                            })
                            / PagedCards;
    const KVFileCard* shown = page.form()->fileCardEditView->mediaContainer()->getCurrentFileCard();
    std::printf("(paged to card %d of %d)\n", shown ? shown->getOrderId() + 1 : 0, PagedCards);
    printFigure("paging 1,000 text cards, per card", ours, "loading through the facade, per card", baseline,
                "under 30 ms");
    page.unsetUser();
}

} // namespace

int main(int argc, char* argv[])
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QApplication application(argc, argv);
    KVSettingsService::addUser(User, QUuid::createUuid());
    KVUserSettingsService::setRegId(User, QStringLiteral("registration-1"));
    KVUser* user = KVUserController::instance()->getCurrentUser();
    user->setName(User);
    user->setID(1);
    const QString path = home.path() + QStringLiteral("/cardeditview.bdb");
    facade()->setOptimizationsEnabled(true);
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    KVOptionController::setLearnEngineMode(1);
    fillPagedLesson();
    {
        QWidget window;
        window.resize(1180, 680);
        KVFileCardEditView view(&window);
        view.resize(1180, 680);
        showExposed(window);
        QApplication::setActiveWindow(&window);
        benchMediaCard(view, path);
        benchMultipleChoice(view, path);
        benchTyping(view);
    }
    benchPaging();
    KVUserController::instance()->getCurrentUser()->clear();
    facade()->closeDatabaseConnection();
    return 0;
}
