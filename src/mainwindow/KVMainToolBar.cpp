/*
 * Builds a tool bar from a margin, the logo, a sync action and five checkable page actions, with
 * stretching gaps between them. The page actions share one exclusive group, so checking one
 * unchecks the one before. Clicks on them have no effect in here: the owner of the bar connects
 * the public actions and sets their texts.
 */
#include "KVMainToolBar.h"

#include <QActionGroup>
#include <QGuiApplication>
#include <QKeySequence>
#include <QPixmap>
#include <QScreen>

#include "KVLogoPushButton.h"

KVMainToolBar::KVMainToolBar(QWidget* /*parent*/)
    : QToolBar(nullptr) // the main window's layout adopts the bar
{
    setIconSize(QSize(54, 30));
    auto* pageGroup = new QActionGroup(this);

    m_pLeftMargin = new QWidget();
    m_pLeftMargin->setFixedWidth(23);
    addWidget(m_pLeftMargin);

    QPixmap logo(QStringLiteral(":/images/recources/img/assets/toolbar/TopLeftLogo.png"));
    // Makes the image count in device pixels: at a ratio of 2, one 246 pixels wide fills the 123
    // of the icon size.
    logo.setDevicePixelRatio(QGuiApplication::primaryScreen()->devicePixelRatio());
    m_pLogoButton = new KVLogoPushButton();
    m_pLogoButton->setMouseTracking(true);
    m_pLogoButton->setProperty("overrideGlobalButtonStyle", true);
    m_pLogoButton->setFocusPolicy(Qt::NoFocus);
    m_pLogoButton->setStyleSheet(QStringLiteral("background: transparent"));
    m_pLogoButton->setIcon(QIcon(logo));
    m_pLogoButton->setIconSize(QSize(123, 41));
    m_pLogoAction = addWidget(m_pLogoButton);
    // The logo menu opens on the press, not on the release.
    connect(m_pLogoButton, SIGNAL(pressed()), m_pLogoAction, SLOT(trigger()));
    addSpacer();

    m_pSyncAction = new QAction(this);
    m_pSyncAction->setCheckable(false);
    addAction(m_pSyncAction);
    m_pSyncAction->setIcon(QIcon(QStringLiteral(":/images/recources/img/assets/toolbar/sync-button.png")));
    m_pSyncAction->setIconVisibleInMenu(false);
    addSpacer();

    m_pHomeAction = addPageAction(pageGroup, Qt::Key_1);
    addSpacer();
    m_pLearnAction = addPageAction(pageGroup, Qt::Key_2);
    addSpacer();
    m_pEditAction = addPageAction(pageGroup, Qt::Key_3);
    addSpacer();
    m_pStatisticsAction = addPageAction(pageGroup, Qt::Key_4);
    addSpacer();
    m_pOptionsAction = addPageAction(pageGroup, Qt::Key_5);
}

KVMainToolBar::~KVMainToolBar()
{
    // The button goes before the action that wraps it. Deleting an object also takes it off its
    // parent, so the base class does not delete it a second time.
    delete m_pLogoButton;
    delete m_pLeftMargin;
    delete m_pLogoAction;
    delete m_pHomeAction;
    delete m_pLearnAction;
    delete m_pEditAction;
    delete m_pStatisticsAction;
    delete m_pOptionsAction;
    delete m_pSyncAction;
}

void KVMainToolBar::addSpacer()
{
    auto* spacer = new QWidget(this);
    // A gap grows with the bar, but to no more than 64 pixels.
    spacer->setMaximumWidth(64);
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    addWidget(spacer);
}

// The bar's buttons take no focus: Control with the page's number reaches it by keyboard.
QAction* KVMainToolBar::addPageAction(QActionGroup* group, Qt::Key number)
{
    auto* action = new QAction(group);
    action->setCheckable(true);
    action->setShortcut(QKeySequence(Qt::CTRL | number));
    addAction(action);
    return action;
}
