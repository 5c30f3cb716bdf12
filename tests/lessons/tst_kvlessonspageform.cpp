/*
 * Checks the lessons page's form first bare, right after setupUi(), and then filled with data. For
 * the filled page, lessons and cards are stored in the test database, the combo box, the two trees
 * and the card table get their models and contents, and the page is laid out by grabbing it
 * without showing it. The final checks read a few values back from the widgets; the picture is
 * only saved beside the test program and is not compared with another.
 */
#include <QCoreApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QSplitter>
#include <QTest>

#include "KVCLTreeLessonItem.h"
#include "KVCategory.h"
#include "KVComboBoxCategoryFilter.h"
#include "KVDatabase.h"
#include "KVFileCard.h"
#include "KVFileCardEditView.h"
#include "KVTextEdit.h"
#include "Ui_KVFileCardEditView.h"
#include "KVFilecardLearningMethod.h"
#include "KVFilecardUserdata.h"
#include "KVLanguageText.h"
#include "KVLearnSelectionModel.h"
#include "KVLesson.h"
#include "KVLessonTreeFixture.h"
#include "KVMyLessonsGuiState.h"
#include "KVOptionController.h"
#include "KVTableViewFilecards.h"
#include "KVTestMain.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVTreeViewLearnSelection.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "Ui_KVMyLessonsView.h"
#include "texts/lessons-views.h"

class TestKVLessonsPageForm : public QObject
{
    Q_OBJECT

private slots:
    void formBeforeTheOwnRetranslation();
    void existingObjectNameIsKept();
    void filledFormScreenshot();
};

void TestKVLessonsPageForm::formBeforeTheOwnRetranslation()
{
    QWidget page;
    Ui_KVMyLessonsView form;
    form.setupUi(&page);
    QCOMPARE(page.objectName(), QStringLiteral("KVMyLessonsView"));
    QCOMPARE(page.windowTitle(), QStringLiteral("Form"));
    // Still the raw key: setupUi() does not translate it. The readable text has to be set
    // afterwards, as filledFormScreenshot() does.
    QCOMPARE(form.labelLearnSelection->text(), QStringLiteral("I18N_MyLessonsView_ChangeLearnSelection_C"));
    // The table's own scroll bars stay off because the form has separate ones,
    // tableViewFilecardsHScroll and tableViewFilecardsVScroll.
    QCOMPARE(form.tableViewFilecards->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(form.tableViewFilecards->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    for (QPushButton* button : {form.pushButtonAddToLearnselection, form.pushButtonRemoveFromLearnselection}) {
        QVERIFY(button->isFlat());
        QCOMPARE(button->iconSize(), QSize(15, 17));
        // A dynamic property, found by its name at run time. If the name is spelled differently
        // where it is set, this reads an invalid value and gets false.
        QVERIFY(button->property("overrideGlobalButtonStyle").toBool());
        QVERIFY(button->text().isEmpty());
    }
    QCOMPARE(form.comboBoxCategoryFilter->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    QCOMPARE(form.treeViewCategoryLesson->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(form.mediaLessonWidget->objectName(), QStringLiteral("mediaLessonWidget"));
}

void TestKVLessonsPageForm::existingObjectNameIsKept()
{
    QWidget page;
    // setupUi() names a page only if it has no name yet; the unnamed page in the test above
    // becomes "KVMyLessonsView".
    page.setObjectName(QStringLiteral("ownName"));
    Ui_KVMyLessonsView form;
    form.setupUi(&page);
    QCOMPARE(page.objectName(), QStringLiteral("ownName"));
}

void TestKVLessonsPageForm::filledFormScreenshot()
{
    // Declared first and so destroyed last, after the page and the models that refer to its
    // lessons.
    KVLessonTreeFixture fixture;
    KVOptionController::setLearnEngineMode(1);
    KVOptionController::setDay(1, 3, 7, 14, 30, 60);
    // A second category beside the one from the fixture, which is why the combo box has two
    // entries at the end.
    KVCategory* second = KVUserController::instance()->getCurrentUser()->createCategory(QStringLiteral("Geschichte"), 1);
    QVERIFY(KVTestDatabase::facade()->storeCategory(second, 1));
    KVLesson* verbs = fixture.addLesson(QStringLiteral("Französisch"));
    KVLesson* regular = fixture.addLesson(QStringLiteral("Regelmäßige Verben"), verbs);
    fixture.addLesson(QStringLiteral("Unregelmäßige Verben"), verbs);
    KVLesson* video = fixture.addLesson(QStringLiteral("Aussprache (Video)"), nullptr, true);
    video->setMultimediaType(KVConnection::KVMediaTypeStreamingVideo);
    fixture.addLesson(QStringLiteral("Spanisch"));
    const QStringList questions{"être", "avoir", "aller", "faire", "venir"};
    const QStringList answers{"sein", "haben", "gehen", "machen", "kommen"};
    for (int i = 0; i < questions.size(); ++i) {
        KVFileCard* card = regular->createFileCard(questions.at(i), questions.at(i), answers.at(i),
                                                   QStringLiteral("Merkhilfe zu %1").arg(questions.at(i)), -1);
        card->setOrderId(i);
        // The boxes run 1, 2, 3, 1, 2 and the days from 1 to 5 March. With intervals of 1, 3 and 7
        // days, the cards are due on 2, 5, 10, 5 and 8 March, so the date columns show varied
        // values.
        card->setLearningMethod({KVFilecardLearningMethod(1 + i % 3, QDateTime(QDate(2024, 3, 1 + i), QTime(9, 0)),
                                                          KVLearningMethod::instanceLongTime(), true)});
        card->getFilecardUserdata()->setFavourite(i == 1);
        QVERIFY(KVTestDatabase::facade()->storeFilecard(card, regular->getID()));
    }

    // The program's language is German, and dates follow it.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    QWidget page;
    Ui_KVMyLessonsView form;
    form.setupUi(&page);
    form.labelLearnSelection->setText(KVLanguageText::ui(KVTextId::LearnSelectionLabel));
    KVComboBoxCategoryFilter* combo = form.comboBoxCategoryFilter;
    combo->setModel(&combo->categoryModel());
    combo->categoryModel().fill(KVUserController::instance()->getCurrentUser());
    KVTreeViewCategoryLesson* tree = form.treeViewCategoryLesson;
    tree->setModel(&tree->categoryLessonModel());
    tree->slotCategoryChanged(&fixture.category());
    tree->expandAll();
    KVLearnSelectionModel selection;
    // This signal is a question: the receiver writes the answer into the reference argument, which
    // works only with a direct call. It is connected before fill(), so an answer is available
    // while the model is being filled.
    connect(&selection, &KVLearnSelectionModel::signalGetCategory, [&fixture](int& id) { id = fixture.category().getID(); });
    form.treeViewLearnSelection->setModel(&selection);
    // Only the first top-level item of the tree is handed over, so the selection has exactly one
    // row at its top level.
    selection.fill(static_cast<KVCLTreeLessonItem*>(tree->categoryLessonModel().rootItem()->child(0)));
    form.treeViewLearnSelection->expandAll();
    QModelIndex regularIndex;
    tree->categoryLessonModel().findLessonIndex(regularIndex, regular);
    tree->selectionModel()->setCurrentIndex(regularIndex, QItemSelectionModel::ClearAndSelect);
    KVTableViewFilecards* table = form.tableViewFilecards;
    table->setModel(&table->fileCardsModel());
    table->learningMethodChanged(KVLearningMethod::instanceLongTime());
    table->fillWithLesson(regular);
    // Sorted by code units, the order is aller, avoir, faire, venir, être, since ê comes after all
    // plain letters. Row 2 is therefore "faire", the question expected in the edit view below;
    // with French or German collation it would be "être".
    table->sortByColumn(3, Qt::AscendingOrder);
    table->selectRow(2);
    connect(table, &KVTableViewFilecards::signalCurrentFilecardChanged, form.fileCardEditView,
            &KVFileCardEditView::slotCurrentFilecardChanged);
    // The row was selected before the connection was made, so the edit view missed that change and
    // is given the current card by hand.
    form.fileCardEditView->slotCurrentFilecardChanged(KVMyLessonsGuiState::getInstance()->getCurrentFilecard());
    form.mediaLessonWidget->hide();
    form.tableViewFilecardsHScroll->hide();
    form.tableViewFilecardsVScroll->hide();
    // Not shown: grabbing lays the page out all the same.
    page.resize(1180, 680);
    // The first grab gives the splitters their real sizes, so that setSizes() has something to
    // divide. The second one applies the new division, and only then is table->size() the final
    // size from which the column widths are worked out.
    page.grab();
    form.splitterOverall->setSizes({300, 865});
    form.splitterRight->setSizes({260, 400});
    form.splitter->setSizes({300, 320});
    page.grab();
    table->setCurrentSize(table->size());
    table->updateColumnWidth();

    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->currentText(), QStringLiteral("Sprachen"));
    QCOMPARE(table->model()->rowCount(), 5);
    QCOMPARE(table->model()->data(table->model()->index(0, 3)).toString(), QStringLiteral("aller"));
    QCOMPARE(form.fileCardEditView->form()->textEditQuestion->toPlainText(), QStringLiteral("faire"));
    QCOMPARE(selection.rowCount(), 1);
    const QString path = QCoreApplication::applicationDirPath() + QStringLiteral("/lessons-page.png");
    // Fails only if the file cannot be written; how the page looks has to be judged by eye.
    QVERIFY(page.grab().save(path));
}

KV_TEST_MAIN(TestKVLessonsPageForm)
#include "tst_kvlessonspageform.moc"
