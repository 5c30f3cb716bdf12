/*
 * Runs a rewrite of stored data through the shared database object, with the active window
 * disabled and a progress dialog handed along for the rewrite to drive.
 */
#include "KVDatabaseHousekeepingService.h"

#include <QApplication>
#include <QFontMetrics>
#include <QProgressDialog>
#include <QPushButton>

#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVLanguageText.h"
#include "texts/database.h"

KVDatabaseHousekeepingService::KVDatabaseHousekeepingService(QObject* parent)
    : QObject(parent)
{
}

KVDatabaseHousekeepingService::~KVDatabaseHousekeepingService() = default;

void KVDatabaseHousekeepingService::bugFix_0110()
{
    QWidget* activeWindow = QApplication::activeWindow();
    // There may be no active window; the dialog then simply has no parent.
    if (activeWindow)
        activeWindow->setEnabled(false);
    const QString label = KVLanguageText::ui(KVTextId::HousekeepingProgressLabel);
    // Minimum and maximum both 0 make the bar a busy indicator until a real range is set.
    QProgressDialog dialog(label, KVLanguageText::sys(KVTextId::HousekeepingCancelButton), 0, 0, activeWindow);
    dialog.setWindowFlags(dialog.windowFlags() & ~Qt::WindowCloseButtonHint & ~Qt::WindowContextHelpButtonHint);
    dialog.setWindowModality(Qt::WindowModal);
    // The label's width in the application font sets the dialog's: a label of 300 pixels gives
    // 400.
    dialog.resize(QFontMetrics(QApplication::font()).horizontalAdvance(label) + 100, dialog.height());
    // The rewrite cannot be cancelled.
    if (QPushButton* cancel = dialog.findChild<QPushButton*>())
        cancel->hide();
    dialog.hide();
    KVDatabaseFactory::getInstance()->getDatabase()->startBugfixKVDESK_110(&dialog);
    if (activeWindow)
        activeWindow->setEnabled(true);
}

void KVDatabaseHousekeepingService::performBugfixes(int version)
{
    Q_UNUSED(version)
}
