#pragma once

#include <QComboBox>

#include "KVBusinessLogicObjectList.h"
#include "KVCategoryLessonModel.h"
#include "KVContextMenuOwner.h"

class KVCategory;
class KVLesson;

// The category chooser of the my-lessons page: choosing a category makes it
// current and loads its lesson tree when needed; it also adds, renames and
// removes categories.
class KVComboBoxCategoryFilter : public QComboBox, public KVContextMenuOwner
{
    Q_OBJECT

public:
    explicit KVComboBoxCategoryFilter(QWidget* parent = nullptr);

    void setContextMenu(QMenu& menu) override;
    void setCurrentIndexByTitle(QString title);
    QString inquireObjectTitle(bool& ok);
    void loadSublesson(KVBusinessLogicObjectList<KVLesson>& categoryLessons,
                       KVBusinessLogicObjectList<KVLesson>& loadedLessons, KVCategory* category);
    void resetModel();
    KVCategoryLessonModel& categoryModel();

public slots:
    void slotMenuActionAddCategory();
    void slotAddCategory(QString text);
    void slotMenuActionRenameCategory();
    void slotMenuActionRemoveCategory();
    void slotSetCurrentCategory(int index);

signals:
    void signalDataChanged(bool changed);
    void signalCurrentCategoryChanged(KVCategory* category);
    void signalSetPushButtonLessonEnabled(bool enabled);
    void signalLessonWillBeDeleted(KVLesson* lesson);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private slots:
    void refreshCombobox();

private:
    void loadLessonsOf(KVCategory* category);
    // Refills the model without announcing a change of the chosen category.
    void refillModelKeepingRow();
    // Deletes the category's top-level lessons; false when one could not be
    // deleted (it is kept).
    bool deleteLessonsOf(KVCategory* category);
    bool storeNewCategory(KVCategory* category);
    void showRemoveFailed();

    KVCategoryLessonModel m_categoryModel;
    QMenu* m_pContextMenu = nullptr;
};
