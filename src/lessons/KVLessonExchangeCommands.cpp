/*
 * Runs the import, export and print commands of the my-lessons page. Each takes its target from
 * the shared GUI state or from the caller, saves the page state where a dialog could disturb it,
 * and runs its dialog to the end before acting on the result. Imports and exports through the XML
 * dialogs dim the window first and must restore its opacity on every way out. After an accepted
 * file import the category titles are recorded, the page is reloaded, and the two are compared to
 * select a newly created category.
 */
#include "KVLessonExchangeCommands.h"

#include <QDialog>
#include <QFileInfo>
#include <QProgressBar>

#include "KVCategory.h"
#include "KVCategoryLessonModel.h"
#include "KVComboBoxCategoryFilter.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDialogPresenter.h"
#include "KVErrorObj.h"
#include "KVFileCard.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLesson.h"
#include "KVMyLessonsGuiState.h"
#include "KVMyLessonsView.h"
#include "KVOptionController.h"
#include "KVOrvendahlCSVImportView.h"
#include "KVPrintDialog.h"
#include "KVPrinter.h"
#include "KVShopDialogHandler.h"
#include "KVTreeViewCategoryLesson.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVXMLExportDialog.h"
#include "KVXMLImportDialog.h"
#include "Ui_KVMyLessonsView.h"
#include "texts/exchange-dialogs.h"
#include "texts/lessons-page.h"
#include "texts/lessons-views.h"

namespace {

KVMyLessonsGuiState* guiState()
{
    return KVMyLessonsGuiState::getInstance();
}

// Without a current user the list is empty, so callers can loop over it without a check of their
// own.
QList<KVCategory*> userCategories()
{
    KVUser* user = KVUserController::instance()->getCurrentUser();
    return user ? QList<KVCategory*>(user->getCategorys()) : QList<KVCategory*>();
}

}

KVLessonExchangeCommands::KVLessonExchangeCommands(KVMyLessonsView& page)
    : QObject(&page)
    , m_page(page)
    , m_pProgressBar(new QProgressBar(&page))
    , m_pXMLImportDialog(new KVXMLImportDialog)
{
    m_pProgressBar->hide();
}

KVLessonExchangeCommands::~KVLessonExchangeCommands()
{
    // The import dialog is created without a parent, so it is deleted here; the progress bar goes
    // with the page.
    delete m_pXMLImportDialog;
}

KVXMLImportDialog* KVLessonExchangeCommands::importDialog() const
{
    return m_pXMLImportDialog;
}

void KVLessonExchangeCommands::showMessage(qint64 titleId, const QString& text)
{
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(titleId), text, KVLanguageText::ui(KVTextId::ButtonOk),
                               KVErrorObj());
}

void KVLessonExchangeCommands::showProgressOverlay()
{
    m_pProgressBar->reset();
    // A range of 0 to 0 makes QProgressBar show a busy indicator, as no amount of work is known
    // here.
    m_pProgressBar->setRange(0, 0);
    m_pProgressBar->hide();
    KVShopDialogHandler::getInstance()->slotShowOverlay(m_pProgressBar, KVConnection::KVOverlayTypePlain);
}

void KVLessonExchangeCommands::importContent()
{
    if (guiState()->isCurrentCategoryNull())
        return;
    const int result = setUpXMLImportDialog();
    m_pProgressBar->hide();
    guiState()->setEditViewNeedsReload(true);
    // A cloud import changes nothing locally yet, so this branch leaves without reloading the page
    // or looking for a new category.
    if (result == QDialog::Accepted && m_pXMLImportDialog->isCloudImport()) {
        // The server holds the imported content; the next synchronisation brings it.
        showMessage(KVTextId::ExchangeImportTitle, KVLanguageText::ui(KVTextId::ExchangeCloudImportDone));
        KVShopDialogHandler::getInstance()->slotRestoreWindowOpacity();
        m_pXMLImportDialog->retranslateUi();
        return;
    }
    // The category choice is recorded before finishXmlImport reloads the page; taken later, it
    // would already hold the new category and the comparison would find nothing.
    if (result == QDialog::Accepted)
        finishXmlImport(rememberCategoryChoice(), m_pXMLImportDialog->getLeftOutNote());
    else
        showFailure(m_pXMLImportDialog->getLastErrorMsg());
    KVShopDialogHandler::getInstance()->slotRestoreWindowOpacity();
    m_pXMLImportDialog->retranslateUi();
}

int KVLessonExchangeCommands::setUpXMLImportDialog()
{
    // Saving comes before the current category and lesson are read, so the dialog gets the state
    // as it is after the save. An id of 0 tells it that there is no category or lesson.
    m_page.saveCurrentGuiState();
    showProgressOverlay();
    const KVCategory* category = guiState()->getCurrentCategory();
    const KVLesson* lesson = guiState()->getCurrentLesson();
    m_pXMLImportDialog->setCategoryID(category ? category->getID() : 0);
    m_pXMLImportDialog->setCategoryCloudID(category ? category->getCategoryCloudID() : 0);
    m_pXMLImportDialog->setLessonID(lesson ? lesson->getID() : 0);
    m_pXMLImportDialog->setLessonCloudID(lesson ? lesson->getLessonCloudID() : 0);
    const int result = m_pXMLImportDialog->exec();
    m_pProgressBar->hide();
    guiState()->setEditViewNeedsReload(true);
    return result;
}

QString KVLessonExchangeCommands::withNote(const QString& message, const QString& note)
{
    return note.isEmpty() ? message : message + QStringLiteral("\n\n") + note;
}

// An empty message means the user cancelled.
void KVLessonExchangeCommands::showFailure(const QString& message)
{
    if (!message.isEmpty())
        showMessage(KVTextId::ExchangeFailureTitle, message);
}

void KVLessonExchangeCommands::importFromCsv()
{
    if (guiState()->isCurrentCategoryNull())
        return;
    m_page.saveCurrentGuiState();
    const QString path = KVOrvendahlCSVImportView::openCSVFile();
    if (path.isEmpty())
        return;
    // The base name ends at the first dot, so "words.en.csv" gives "words". The view lives on the
    // stack and its connection ends with it, so the page hears of an import only while the view is
    // being presented.
    KVOrvendahlCSVImportView view(*guiState()->getCurrentCategory(), QFileInfo(path).baseName(), path);
    connect(&view, &KVOrvendahlCSVImportView::signalImportComplete, &m_page, &KVMyLessonsView::slotLessonImported);
    KVDialogPresenter::active()->present(view);
}

// Keeps plain titles and not category pointers, as the categories may be replaced by the reload
// that comes before the comparison.
KVLessonExchangeCommands::CategoryChoice KVLessonExchangeCommands::rememberCategoryChoice() const
{
    CategoryChoice choice;
    choice.index = m_page.form()->comboBoxCategoryFilter->currentIndex();
    for (const KVCategory* category : userCategories())
        choice.titles.append(category->getTitle());
    return choice;
}

void KVLessonExchangeCommands::finishXmlImport(const CategoryChoice& before, const QString& leftOutNote)
{
    guiState()->setEditViewNeedsReload(true);
    m_page.reloadView();
    const QList<KVCategory*> after = userCategories();
    const KVCategory* created = nullptr;
    // A new category is looked for only when the count has changed. With A, B before and A, B, C
    // after, C is chosen. If the new title was already in the list, nothing is found and the
    // earlier index is selected again.
    if (after.size() != before.titles.size()) {
        for (const KVCategory* category : after) {
            if (!before.titles.contains(category->getTitle())) {
                created = category;
                break;
            }
        }
    }
    KVComboBoxCategoryFilter* combo = m_page.form()->comboBoxCategoryFilter;
    // The comparison above uses getTitle(), but the chooser is searched by the display title, so
    // the two must not be swapped.
    if (created)
        combo->setCurrentIndexByTitle(created->getDisplayTitle());
    else
        combo->setCurrentIndex(before.index);
    // Setting an index that is already current signals no change, so the slot is called directly
    // to apply the category in that case too.
    combo->slotSetCurrentCategory(combo->currentIndex());
    m_page.form()->treeViewCategoryLesson->categoryLessonModel().updateOrderIDsFromRootItem();
    showMessage(KVTextId::ExchangeImportTitle,
                withNote(KVLanguageText::ui(KVTextId::ExchangeImportDone), leftOutNote));
    KVShopDialogHandler::getInstance()->slotRestoreWindowOpacity();
}

void KVLessonExchangeCommands::startExport()
{
    // Read before the state is saved: saving sets the tree's lesson again,
    // and a category export must pass none.
    KVCategory* category = guiState()->getCurrentCategory();
    KVLesson* lesson = guiState()->getCurrentLesson();
    if (guiState()->isCurrentCategoryNull())
        return;
    showProgressOverlay();
    // The member points to a dialog only while an export runs. The written path, the note and the
    // error text are read from it before it is deleted below.
    m_pXMLExportDialog = new KVXMLExportDialog;
    m_pXMLExportDialog->setCategory(category);
    m_pXMLExportDialog->setLesson(lesson);
    m_page.saveCurrentGuiState();
    const int result = m_pXMLExportDialog->exec();
    guiState()->setEditViewNeedsReload(true);
    if (result == QDialog::Accepted)
        showMessage(KVTextId::ExchangeExportTitle,
                    withNote(KVLanguageText::ui(KVTextId::ExchangeExportDone).arg(m_pXMLExportDialog->getWrittenPath()),
                             m_pXMLExportDialog->getLeftOutNote()));
    else
        showFailure(m_pXMLExportDialog->getLastErrorMsg());
    KVShopDialogHandler::getInstance()->slotRestoreWindowOpacity();
    delete m_pXMLExportDialog;
    m_pXMLExportDialog = nullptr;
}

void KVLessonExchangeCommands::exportCategory()
{
    // startExport passes on whatever lesson is current, so clearing it first turns the export into
    // one of the whole category.
    guiState()->setCurrentLesson(nullptr);
    startExport();
}

// Asks for the options before collecting cards, because the sub-lesson option decides which cards
// are collected. The printer is called even when no card could be read, and the unreadable cards
// are named only after printing.
void KVLessonExchangeCommands::printFilecards(KVLesson* lesson)
{
    if (!lesson) {
        showMessage(KVTextId::ExchangePrintTitle, KVLanguageText::ui(KVTextId::ExchangePrintChooseLesson));
        return;
    }
    if (!showOptionsDialog())
        return;
    QList<KVFileCard*> cards;
    QStringList unreadable;
    buildListOfFilecardsToPrint(cards, *lesson, unreadable);
    auto* printer = new KVPrinter();
    printer->print(cards, &m_page);
    // Deletion waits until control is back in the event loop, so the printer is not destroyed in
    // the middle of its own events.
    printer->deleteLater();
    if (!unreadable.isEmpty())
        showMessage(KVTextId::ExchangePrintTitle, KVLanguageText::ui(KVTextId::ExchangePrintCardsUnreadable)
                                                      .arg(unreadable.join(QStringLiteral("; "))));
}

bool KVLessonExchangeCommands::showOptionsDialog()
{
    KVPrintDialog dialog;
    return KVDialogPresenter::active()->present(dialog) == QDialog::Accepted;
}

// A card whose sides cannot be read is left out and named; the rest print.
void KVLessonExchangeCommands::buildListOfFilecardsToPrint(QList<KVFileCard*>& cards, KVLesson& lesson,
                                                           QStringList& unreadable)
{
    // A lesson with no cards in memory has them loaded from the database; otherwise only the sides
    // are loaded for the cards already there. Neither result is checked here, since sidesLoaded()
    // decides for each card below.
    if (lesson.getFileCards().isEmpty())
        KVDAOService::getDatabase()->loadAllFilecardsForLesson(&lesson, true, false);
    else
        KVDAOService::getDatabase()->loadFilecardSides(lesson.getFileCards());
    for (KVFileCard* card : lesson.getFileCards()) {
        if (card->sidesLoaded())
            cards.append(card);
        else
            unreadable.append(KVLanguageText::ui(KVTextId::ExchangePrintCardInLesson)
                                  .arg(lesson.getTitle())
                                  .arg(card->getOrderId() + 1));
    }
    QString withSubLessons;
    KVOptionController::getOptionkey(KVPrintDialog::PrintSubLessonsOption, withSubLessons);
    // Any value other than "1", including an option that was never set, limits the print to this
    // lesson.
    if (withSubLessons != QLatin1String("1"))
        return;
    // Both lists are only appended to, so the cards of one lesson stay together and unreadable
    // gathers the names from all levels.
    for (KVLesson* sublesson : lesson.getSubLessons())
        buildListOfFilecardsToPrint(cards, *sublesson, unreadable);
}
