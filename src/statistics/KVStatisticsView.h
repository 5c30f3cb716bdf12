#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QWidget>

#include "KVStatistic.h"

class KVCategory;
class KVCategoryLessonModel;
class KVLesson;
class KVTreeItemDelegate;
class QItemSelection;
class Ui_KVStatisticsView;

// Page 3 of the main window: a category and its lessons on the left, on the
// right the cards per box, the success, the effort and the cards falling due
// as charts. Every trigger computes its tab afresh from the database.
class KVStatisticsView : public QWidget
{
    Q_OBJECT

public:
    explicit KVStatisticsView(QWidget* parent = nullptr);
    ~KVStatisticsView() override;

    void initialize(int categoryIndex = 0);
    void clear();
    void retranslateUi();

    void executeView();
    void loadAndShowDataForLookout();
    void initCategories();
    KVLesson* checkIfValuesAreValid();
    QList<int> treeToList(KVLesson* lesson);
    QList<int> treeToList(KVCategory* category);
    void disableTreeview(bool disable);
    QList<int> lessonIdsOfSelection();
    // The ids of the selected rows in the order of selection; -1 is the category row.
    QList<int> getLessonIds() const;

    // The factor of success in percent with two decimals, e.g. "50.00%".
    static QString percentText(double factor);

signals:
    void signalCategoryIndexChanged(int index);
    // After each computation of a tab, with its index.
    void signalTabComputed(int tabIndex);

public slots:
    void on_comboBoxCategories_currentIndexChanged(int index);
    void lessonIndexChanged(const QItemSelection& selected, const QItemSelection& deselected);
    void tabChanged();
    void loadAndShowDataForOverview();
    void loadAndShowDataForSuccess();
    void loadAndShowDataForEffort();
    void slotBarChartButtonToggled();
    void slotCakeChartButtonToggled();

private:
    // Loads the category of that combo box row and selects its category row,
    // leaving the computation to the caller.
    void loadCategory(int index);
    void applyTreeState();
    void refillChoices();

    Ui_KVStatisticsView* ui;
    KVCategoryLessonModel* m_pModel;
    KVCategory* m_pCategory = nullptr;
    QList<int> m_lessonIds;
    int m_categoryId = -1;
    QMap<KVStatistic::KVStatisticPeriodMode, QString> m_successPeriods;
    QMap<KVStatistic::KVStatisticPeriodMode, QString> m_effortPeriods;
    int m_categoryIndex = 0;
    KVTreeItemDelegate* m_pDelegate;
    bool m_loading = false;
};
