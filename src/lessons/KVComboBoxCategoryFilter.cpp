/*
 * Lets the user choose a category and keeps the shared GUI state, the loaded lessons and the rows
 * in step with the choice. A change of row arrives in slotSetCurrentCategory, which sets the
 * current category, loads its lessons if needed and then tells the listeners. Adding, renaming and
 * removing work on the current user's categories and, once stored, fill the model again. Filling
 * can itself move the current row, so several steps block signals and set the current category by
 * hand.
 */
#include "KVComboBoxCategoryFilter.h"

#include <QContextMenuEvent>
#include <QDebug>
#include <QMenu>
#include <QSignalBlocker>

#include "KVCategory.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVErrorObj.h"
#include "KVException.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLearningMethod.h"
#include "KVLesson.h"
#include "KVMyLessonsGuiState.h"
#include "KVReportedWrite.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserService.h"
#include "texts/lessons-views.h"

namespace {

KVUser* currentUser()
{
    return KVUserController::instance()->getCurrentUser();
}

KVMyLessonsGuiState* guiState()
{
    return KVMyLessonsGuiState::getInstance();
}

}

KVComboBoxCategoryFilter::KVComboBoxCategoryFilter(QWidget* parent)
    : QComboBox(parent)
    , m_categoryModel(this)
{
    connect(this, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &KVComboBoxCategoryFilter::slotSetCurrentCategory);
    setDuplicatesEnabled(false);
    setCurrentIndex(0);
    setMinimumContentsLength(1);
}

KVCategoryLessonModel& KVComboBoxCategoryFilter::categoryModel()
{
    return m_categoryModel;
}

void KVComboBoxCategoryFilter::setContextMenu(QMenu& menu)
{
    m_pContextMenu = &menu;
}

void KVComboBoxCategoryFilter::mousePressEvent(QMouseEvent* event)
{
    QComboBox::mousePressEvent(event);
}

void KVComboBoxCategoryFilter::contextMenuEvent(QContextMenuEvent* event)
{
    if (m_pContextMenu)
        m_pContextMenu->exec(event->globalPos());
}

void KVComboBoxCategoryFilter::resetModel()
{
    m_categoryModel.clear();
    // The constructor does not attach the category model; the combo box shows it only from here
    // on.
    setModel(&m_categoryModel);
    update();
}

// The match is exact and case-sensitive. An unknown title falls back to row 0, so the caller
// cannot tell from the selection that the title was missing.
void KVComboBoxCategoryFilter::setCurrentIndexByTitle(QString title)
{
    const int found = findText(title, Qt::MatchExactly | Qt::MatchCaseSensitive);
    setCurrentIndex(found < 0 ? 0 : found);
}

void KVComboBoxCategoryFilter::loadSublesson(KVBusinessLogicObjectList<KVLesson>& categoryLessons,
                                             KVBusinessLogicObjectList<KVLesson>& loadedLessons, KVCategory* category)
{
    KVUserService::loadSublesson(categoryLessons, loadedLessons, category);
}

// Restores the row by its number, not by its category, so it suits refills that keep the order of
// the rows. The blocker has to come before the fill, because resetting the model makes the combo
// box drop its current row, which would run slotSetCurrentCategory.
void KVComboBoxCategoryFilter::refillModelKeepingRow()
{
    const QSignalBlocker blocker(this);
    const int row = currentIndex();
    m_categoryModel.fill(currentUser());
    setCurrentIndex(row);
}

void KVComboBoxCategoryFilter::loadLessonsOf(KVCategory* category)
{
    // Nothing may point to the lesson objects that are replaced.
    guiState()->setCurrentLesson(nullptr);
    guiState()->setCurrentFilecard(nullptr);
    category->getLessons().deleteAll();
    KVBusinessLogicObjectList<KVLesson> loaded;
    // The lessons arrive in a temporary list first; loadSublesson then gets both this list and the
    // category's own.
    KVDAOService::getDatabase()->loadAllLessonsForCategory(category, loaded);
    loadSublesson(category->getLessons(), loaded, category);
    category->setHasToBeReloaded(false);
    refillModelKeepingRow();
}

void KVComboBoxCategoryFilter::slotSetCurrentCategory(int index)
{
    const QModelIndex modelIndex = m_categoryModel.index(index, 0);
    if (index == -1 || !modelIndex.isValid()) {
        emit signalCurrentCategoryChanged(nullptr);
        emit signalSetPushButtonLessonEnabled(false);
        return;
    }
    try {
        KVCategory* category = currentUser()->getCategory(m_categoryModel.businessLogicObject(modelIndex)->getID());
        guiState()->setCurrentCategory(category);
        if (!category)
            return;
        // Lessons are loaded on the first choice and again only when flagged. A category that has
        // none is therefore queried each time it is chosen.
        if (!category->hasLessons() || category->hasToBeReloaded())
            loadLessonsOf(category);
        // Sent after loading, so that listeners find the lessons already in the category.
        emit signalCurrentCategoryChanged(category);
        emit signalSetPushButtonLessonEnabled(true);
    } catch (const KVException& exception) {
        qDebug() << QStringLiteral("Exception raised in setCurrentCategory: %1")
                        .arg(KVException::getMessage(exception.getErrorCode()));
    }
}

// Rows and GUI state let go of the categories before deleteAll destroys them; the order matters.
// Afterwards a KVCategory pointer taken from the user's list earlier is dead, so callers have to
// look the category up again, for example by title.
void KVComboBoxCategoryFilter::refreshCombobox()
{
    m_categoryModel.clear();
    KVUser* user = currentUser();
    guiState()->reset();
    user->getCategorys().deleteAll();
    KVDAOService::getDatabase()->loadAllCategories(user, user->getCategorys());
    m_categoryModel.fill(user);
    if (user->hasNoCategories()) {
        emit signalSetPushButtonLessonEnabled(false);
        return;
    }
    {
        // setCurrentIndex signals only when the row really changes. With signals blocked and the
        // slot called by hand below, this step runs the slot once in either case.
        const QSignalBlocker blocker(this);
        setCurrentIndex(0);
    }
    slotSetCurrentCategory(0);
    emit signalSetPushButtonLessonEnabled(true);
}

void KVComboBoxCategoryFilter::slotMenuActionAddCategory()
{
    bool ok = false;
    const QString text = KVInputDialog::getText(this, KVLanguageText::ui(KVTextId::CategoryNewTitle),
                                                KVLanguageText::ui(KVTextId::CategoryNewLabel),
                                                KVLanguageText::ui(KVTextId::CategoryNewSuggestion), &ok,
                                                Qt::DefaultContextMenu);
    if (ok && !text.isEmpty())
        slotAddCategory(text);
}

void KVComboBoxCategoryFilter::slotAddCategory(QString text)
{
    KVUser* user = currentUser();
    KVCategory* category = user->createCategory(text, true);
    if (!category) {
        emit signalSetPushButtonLessonEnabled(false);
        return;
    }
    emit signalSetPushButtonLessonEnabled(true);
    refillModelKeepingRow();
    // Copied now because refreshCombobox replaces the category objects; the title is what finds
    // the new category again afterwards.
    const QString title = category->getTitle();
    guiState()->setCurrentCategory(category);
    guiState()->setCurrentLesson(nullptr);
    category->setModified(true);
    if (!KVReportedWrite::run(nullptr, [&] { return storeNewCategory(category); },
                              KVLanguageText::ui(KVTextId::CategoryNotCreated))) {
        // Reading the categories from the database again drops the one that could not be stored.
        refreshCombobox();
        return;
    }
    refreshCombobox();
    {
        const QSignalBlocker blocker(this);
        setCurrentIndexByTitle(title);
    }
    KVCategory* chosen = user->getCategory(title);
    guiState()->setCurrentCategory(chosen);
    if (chosen && (!chosen->hasLessons() || chosen->hasToBeReloaded()))
        loadLessonsOf(chosen);
    emit signalCurrentCategoryChanged(chosen);
    emit signalDataChanged(true);
}

// The category and its learn selections are stored together or not at all.
bool KVComboBoxCategoryFilter::storeNewCategory(KVCategory* category)
{
    KVDatabase* database = KVDAOService::getDatabase();
    if (!database->beginTransaction())
        return false;
    bool stored = database->storeCategory(category, currentUser()->getID());
    // Each learning method gets an empty selection. Once stored is false, the && skips further
    // database calls: if the second of five fails, the remaining three are not attempted and the
    // rollback follows.
    for (int method : KVLearningMethod::getAllLearningMethodIds()) {
        int selectionId = 0;
        stored = stored && database->createEmptyLearnSelection(selectionId, category->getID(), method);
    }
    if (!stored) {
        database->rollbackTransaction();
        return false;
    }
    return database->commitTransaction();
}

QString KVComboBoxCategoryFilter::inquireObjectTitle(bool& ok)
{
    KVCategory* category = guiState()->getCurrentCategory();
    if (!category) {
        ok = false;
        return QString();
    }
    return KVInputDialog::getText(this, KVLanguageText::ui(KVTextId::CategoryRenameTitle),
                                  KVLanguageText::ui(KVTextId::CategoryRenameLabel), category->getTitle(), &ok,
                                  Qt::DefaultContextMenu);
}

void KVComboBoxCategoryFilter::slotMenuActionRenameCategory()
{
    KVCategory* category = guiState()->getCurrentCategory();
    if (!category)
        return;
    bool ok = false;
    const QString title = inquireObjectTitle(ok);
    if (!ok || title.isEmpty())
        return;
    const QString oldTitle = category->getTitle();
    const bool wasModified = category->isModified();
    category->setTitle(title);
    category->setModified(true);
    const auto store = [&] { return KVDAOService::getDatabase()->storeCategory(category, currentUser()->getID()); };
    if (!KVReportedWrite::run(nullptr, store, KVLanguageText::ui(KVTextId::CategoryRenameFailed))) {
        // What is shown must be what is stored.
        category->setTitle(oldTitle);
        category->setModified(wasModified);
        return;
    }
    setItemText(currentIndex(), title);
    emit signalDataChanged(true);
    refreshCombobox();
    // refreshCombobox has left row 0 chosen. Signals stay on here, so that moving to the renamed
    // row makes that category current through slotSetCurrentCategory.
    setCurrentIndexByTitle(title);
}

bool KVComboBoxCategoryFilter::deleteLessonsOf(KVCategory* category)
{
    bool allDeleted = true;
    // A copy, because successful deletions take lessons out of the category's own list during the
    // loop.
    const QList<KVLesson*> lessons(category->getLessons().begin(), category->getLessons().end());
    for (KVLesson* lesson : lessons) {
        emit signalLessonWillBeDeleted(lesson);
        if (!KVDAOService::getDatabase()->deleteLessonWithAllSubobjects(lesson)) {
            allDeleted = false;
            continue;
        }
        // Reached only after the database has deleted the lesson. If the second of three fails, it
        // alone stays in the list and the result is false. deleteLater keeps the object until the
        // event loop runs again, for callers that still hold the pointer.
        category->getLessons().remove(lesson);
        lesson->clear();
        lesson->deleteLater();
    }
    return allDeleted;
}

void KVComboBoxCategoryFilter::showRemoveFailed()
{
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(KVTextId::CategoryRemoveTitle),
                               KVLanguageText::ui(KVTextId::CategoryRemoveFailed), KVLanguageText::ui(KVTextId::ButtonOk),
                               KVErrorObj());
}

void KVComboBoxCategoryFilter::slotMenuActionRemoveCategory()
{
    KVCategory* category = guiState()->getCurrentCategory();
    if (!category)
        return;
    guiState()->setCurrentLesson(nullptr);
    guiState()->setCurrentFilecard(nullptr);
    // The category itself is deleted only if no lesson was left behind, since || stops at the
    // first failure.
    if (!deleteLessonsOf(category) || !KVDAOService::getDatabase()->deleteCategory(category)) {
        showRemoveFailed();
        refillModelKeepingRow();
        emit signalDataChanged(true);
        // The same category is announced again, because some of its lessons may be gone already.
        emit signalCurrentCategoryChanged(category);
        return;
    }
    KVUser* user = currentUser();
    user->removeCategory(category);
    category->deleteLater();
    {
        // Row 0 is chosen silently; the code below sets the new current category and announces it
        // once, after its lessons are loaded.
        const QSignalBlocker blocker(this);
        m_categoryModel.fill(user);
        setCurrentIndex(count() > 0 ? 0 : -1);
    }
    if (count() == 0) {
        guiState()->reset();
    } else {
        KVCategory* first = user->getCategory(itemText(0));
        guiState()->setCurrentCategory(first);
        if (first && (!first->hasLessons() || first->hasToBeReloaded()))
            loadLessonsOf(first);
    }
    emit signalDataChanged(true);
    emit signalCurrentCategoryChanged(guiState()->getCurrentCategory());
}
