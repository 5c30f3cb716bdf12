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
#include "Ui_KVMyLessonsView.h"
#include "texts/lessons-page.h"
#include "texts/lessons-views.h"

namespace {

KVMyLessonsGuiState* guiState()
{
    return KVMyLessonsGuiState::getInstance();
}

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
{
    m_pProgressBar->hide();
}

void KVLessonExchangeCommands::showMessage(qint64 titleId, const QString& text)
{
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(titleId), text, KVLanguageText::ui(KVTextId::ButtonOk),
                               KVErrorObj());
}

void KVLessonExchangeCommands::showProgressOverlay()
{
    m_pProgressBar->reset();
    m_pProgressBar->setRange(0, 0);
    m_pProgressBar->hide();
    KVShopDialogHandler::getInstance()->slotShowOverlay(m_pProgressBar, KVConnection::KVOverlayTypePlain);
}

void KVLessonExchangeCommands::endProgressOverlay()
{
    m_pProgressBar->hide();
    // The next reload reloads the page even where the command did not.
    guiState()->setEditViewNeedsReload(true);
    KVShopDialogHandler::getInstance()->slotRestoreWindowOpacity();
}

void KVLessonExchangeCommands::importContent()
{
    if (guiState()->isCurrentCategoryNull())
        return;
    m_page.saveCurrentGuiState();
    showProgressOverlay();
    showMessage(KVTextId::ExchangeImportTitle, KVLanguageText::ui(KVTextId::ExchangeImportNotBuilt));
    endProgressOverlay();
}

void KVLessonExchangeCommands::importFromCsv()
{
    if (guiState()->isCurrentCategoryNull())
        return;
    m_page.saveCurrentGuiState();
    const QString path = KVOrvendahlCSVImportView::openCSVFile();
    if (path.isEmpty())
        return;
    KVOrvendahlCSVImportView view(*guiState()->getCurrentCategory(), QFileInfo(path).baseName(), path);
    connect(&view, &KVOrvendahlCSVImportView::signalImportComplete, &m_page, &KVMyLessonsView::slotLessonImported);
    KVDialogPresenter::active()->present(view);
}

KVLessonExchangeCommands::CategoryChoice KVLessonExchangeCommands::rememberCategoryChoice() const
{
    CategoryChoice choice;
    choice.index = m_page.form()->comboBoxCategoryFilter->currentIndex();
    for (const KVCategory* category : userCategories())
        choice.titles.append(category->getTitle());
    return choice;
}

void KVLessonExchangeCommands::finishXmlImport(const CategoryChoice& before)
{
    guiState()->setEditViewNeedsReload(true);
    m_page.reloadView();
    const QList<KVCategory*> after = userCategories();
    const KVCategory* created = nullptr;
    if (after.size() != before.titles.size()) {
        for (const KVCategory* category : after) {
            if (!before.titles.contains(category->getTitle())) {
                created = category;
                break;
            }
        }
    }
    KVComboBoxCategoryFilter* combo = m_page.form()->comboBoxCategoryFilter;
    if (created)
        combo->setCurrentIndexByTitle(created->getDisplayTitle());
    else
        combo->setCurrentIndex(before.index);
    combo->slotSetCurrentCategory(combo->currentIndex());
    m_page.form()->treeViewCategoryLesson->categoryLessonModel().updateOrderIDsFromRootItem();
    showMessage(KVTextId::ExchangeImportTitle, KVLanguageText::ui(KVTextId::ExchangeImportDone));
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
    const QString text = lesson ? KVLanguageText::ui(KVTextId::ExchangeExportLessonNotBuilt).arg(lesson->getTitle())
                                : KVLanguageText::ui(KVTextId::ExchangeExportCategoryNotBuilt)
                                      .arg(category->getDisplayTitle());
    m_page.saveCurrentGuiState();
    showMessage(KVTextId::ExchangeExportTitle, text);
    endProgressOverlay();
}

void KVLessonExchangeCommands::exportCategory()
{
    guiState()->setCurrentLesson(nullptr);
    startExport();
}

void KVLessonExchangeCommands::printFilecards(KVLesson* lesson)
{
    if (!lesson) {
        showMessage(KVTextId::ExchangePrintTitle, KVLanguageText::ui(KVTextId::ExchangePrintChooseLesson));
        return;
    }
    if (!showOptionsDialog())
        return;
    QList<KVFileCard*> cards;
    buildListOfFilecardsToPrint(cards, *lesson);
    auto* printer = new KVPrinter();
    printer->print(cards, &m_page);
    printer->deleteLater();
}

bool KVLessonExchangeCommands::showOptionsDialog()
{
    KVPrintDialog dialog;
    return KVDialogPresenter::active()->present(dialog) == QDialog::Accepted;
}

void KVLessonExchangeCommands::buildListOfFilecardsToPrint(QList<KVFileCard*>& cards, KVLesson& lesson)
{
    if (lesson.getFileCards().isEmpty())
        KVDAOService::getDatabase()->loadAllFilecardsForLesson(&lesson, true, false);
    for (KVFileCard* card : lesson.getFileCards())
        cards.append(card);
    QString withSubLessons;
    KVOptionController::getOptionkey(KVPrintDialog::PrintSubLessonsOption, withSubLessons);
    if (withSubLessons != QLatin1String("1"))
        return;
    for (KVLesson* sublesson : lesson.getSubLessons())
        buildListOfFilecardsToPrint(cards, *sublesson);
}
