/*
 * Shows a dialog, lets events run just long enough to paint it, then blocks the calling thread for
 * the configured wait.
 */
#include "KVExplanationUpgradeNotice.h"

#include <QEventLoop>
#include <QThread>
#include <QTimer>

#include "KVExplanationDialog.h"
#include "KVLanguageText.h"
#include "texts/database.h"

const int KVExplanationUpgradeNotice::DefaultWaitMilliseconds = 5000;
const int KVExplanationUpgradeNotice::PaintMilliseconds = 200;

KVExplanationUpgradeNotice::KVExplanationUpgradeNotice(int waitMilliseconds)
    : m_waitMilliseconds(waitMilliseconds)
{
}

KVExplanationUpgradeNotice::~KVExplanationUpgradeNotice() = default;

void KVExplanationUpgradeNotice::show()
{
    m_pDialog = std::make_unique<KVExplanationDialog>();
    m_pDialog->hideControls();
    m_pDialog->setExplanation(KVLanguageText::ui(KVTextId::DatabaseUpgradeExplanation));
    m_pDialog->setWindowModality(Qt::ApplicationModal);
    m_pDialog->show();
    // A sleeping thread paints nothing, so this loop must run before the sleep. With the default
    // wait show() returns after about 5.2 seconds.
    QEventLoop paint;
    QTimer::singleShot(PaintMilliseconds, &paint, &QEventLoop::quit);
    paint.exec();
    QThread::msleep(static_cast<unsigned long>(m_waitMilliseconds));
}

void KVExplanationUpgradeNotice::close()
{
    // Without a preceding show(), or on a second call, the pointer is null and nothing happens.
    if (m_pDialog)
        m_pDialog->accept();
    m_pDialog.reset();
}
