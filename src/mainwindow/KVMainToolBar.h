#pragma once

#include <QToolBar>

class KVLogoPushButton;
class QActionGroup;

// The dark bar at the top of the main window: the logo, the sync button and
// the five page buttons, of which exactly one is checked. The main window
// connects the actions and gives them their texts.
class KVMainToolBar : public QToolBar
{
    Q_OBJECT

public:
    explicit KVMainToolBar(QWidget* parent = nullptr);
    ~KVMainToolBar() override;

    void addSpacer();

    QAction* m_pLogoAction;
    QAction* m_pHomeAction;
    QAction* m_pLearnAction;
    QAction* m_pEditAction;
    QAction* m_pStatisticsAction;
    QAction* m_pOptionsAction;
    QAction* m_pSyncAction;
    QWidget* m_pLeftMargin;
    KVLogoPushButton* m_pLogoButton;

private:
    QAction* addPageAction(QActionGroup* group, Qt::Key number);
};
