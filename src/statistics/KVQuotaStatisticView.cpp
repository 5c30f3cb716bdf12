/*
 * Asks the server for quota figures and turns the answer into two bars with captions and tooltips.
 * A request leaves through initFromServer or slotLoadStatistic; the answer comes back as a signal
 * to slotQuotaStatisticReceived, which passes it to initWithValues. Failures arrive through the
 * shared error service, to which the view subscribes for a refresh and from which it unsubscribes
 * at the outcome. fillBar and failsafeBars work as a pair: the first may leave a bar with an empty
 * range, the second replaces that range.
 */
#include "KVQuotaStatisticView.h"

#include <QStyle>

#include "KVApplicationName.h"
#include "KVErrorService.h"
#include "KVLanguageText.h"
#include "KVRestfulCommunicationService.h"
#include "texts/statistics.h"
#include "ui_KVQuotaStatisticView.h"

namespace {
const char* const MaxReachedProperty = "maxReached";
// connect and disconnect share these two strings; the disconnect finds the connection only if they
// match.
const char* const ErrorSignal = SIGNAL(signalErrorOccured(ErrorObject*));
const char* const FailureSlot = SLOT(slotQuotaCallFailed(ErrorObject*));

const qint64 KiloByte = 1024;
const qint64 MegaByte = 1024 * 1024;

QString text(qint64 id)
{
    return KVLanguageText::ui(id);
}

// The thresholds are decimal while the divisors are powers of two.
QString usedStorageText(qint64 bytes)
{
    // 1000 gives "1000 Bytes", 1001 gives "1.0 KB", 1000000 gives "976.6 KB" and 1000001 gives
    // "0.95 MB".
    if (bytes <= 1000)
        return QStringLiteral("%1 Bytes").arg(bytes);
    if (bytes <= 1000000)
        return QStringLiteral("%1 KB").arg(QString::number(double(bytes) / KiloByte, 'f', 1));
    return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / MegaByte, 'f', 2));
}

QString quotaText(qint64 bytes)
{
    return QStringLiteral("%1 MB").arg(QString::number(double(bytes) / MegaByte, 'f', 2));
}

double percent(qint64 used, qint64 limit)
{
    // A limit of 0 or less counts as 0 percent instead of being divided by.
    return limit > 0 ? double(used) / double(limit) * 100.0 : 0.0;
}

QString percentSuffix(double share, int decimals)
{
    return QStringLiteral(" (%1%)").arg(QString::number(share, 'f', decimals));
}

// Small shares of the storage get a second decimal.
QString storagePercentText(qint64 used, qint64 limit)
{
    const double share = percent(used, limit);
    // 1 of 200 gives "(0.50%)", 3 of 200 gives "(1.5%)".
    return percentSuffix(share, share <= 1.0 ? 2 : 1);
}

QString cardPercentText(qint64 used, qint64 limit)
{
    return percentSuffix(percent(used, limit), 1);
}
}

KVQuotaStatisticView::KVQuotaStatisticView(QWidget* parent)
    : QWidget(parent)
    , m_pUi(new Ui_KVQuotaStatisticView)
{
    m_pUi->setupUi(this);
    connect(KVRestfulCommunicationService::instance(), &KVRestfulCommunicationService::signalQuotaStatisticReceived,
            this, &KVQuotaStatisticView::slotQuotaStatisticReceived);
    connect(m_pUi->pushButtonRefresh, SIGNAL(clicked()), this, SLOT(slotLoadStatistic()));
    m_pUi->progressBarData->setTextVisible(true);
    m_pUi->progressBarCards->setTextVisible(true);
    m_pUi->labelError->hide();
    m_pUi->progressBarData->setProperty(MaxReachedProperty, false);
    m_pUi->progressBarCards->setProperty(MaxReachedProperty, false);
    retranslateUi();
}

KVQuotaStatisticView::~KVQuotaStatisticView()
{
    delete m_pUi;
}

// Also drops any figures on show: both bars return to the no-data text at 0 until the next answer
// fills them.
void KVQuotaStatisticView::retranslateUi()
{
    const QString noData = text(KVTextId::QuotaNoData);
    for (QProgressBar* bar : {m_pUi->progressBarData, m_pUi->progressBarCards}) {
        bar->setFormat(noData);
        bar->setRange(0, 1);
        bar->setValue(0);
    }
    m_pUi->labelError->setToolTip(noData);
    setExplanationTooltips();
    m_pUi->dataLabel->setText(text(KVTextId::QuotaDataCaption));
    m_pUi->cardLabel->setText(text(KVTextId::QuotaCardCaption));
    m_pUi->pushButtonRefresh->setToolTip(text(KVTextId::QuotaRefreshTooltip));
}

void KVQuotaStatisticView::setExplanationTooltips()
{
    m_pUi->labelExplanationData->setToolTip(text(KVTextId::QuotaDataExplanation).arg(KVApplicationName));
    m_pUi->labelExplanationCard->setToolTip(text(KVTextId::QuotaCardExplanation).arg(KVApplicationName));
}

// Unlike slotLoadStatistic, this neither subscribes to errors nor locks the refresh button, and it
// sets the bars to 0 as well as disabling them.
void KVQuotaStatisticView::initFromServer()
{
    m_pUi->labelError->hide();
    clear();
    KVRestfulCommunicationService::instance()->getUserQuotaStatistic();
}

void KVQuotaStatisticView::slotLoadStatistic()
{
    // Subscribed before the request goes out, so that a failure can reach slotQuotaCallFailed.
    // Both outcome slots unsubscribe and enable the button again.
    subscribeToErrors(true);
    m_pUi->labelError->hide();
    m_pUi->pushButtonRefresh->setEnabled(false);
    disable();
    KVRestfulCommunicationService::instance()->getUserQuotaStatistic();
}

void KVQuotaStatisticView::slotQuotaStatisticReceived(QMap<KVConnection::KVQuotaStatistic, qlonglong> statistic)
{
    subscribeToErrors(false);
    m_pUi->pushButtonRefresh->setEnabled(true);
    initWithValues(statistic);
}

void KVQuotaStatisticView::slotQuotaCallFailed(ErrorObject* error)
{
    subscribeToErrors(false);
    error->setHandledBy(QStringLiteral("KVQuotaStatisticView"), QStringLiteral("slotQuotaCallFailed"), true);
    setExplanationTooltips();
    m_pUi->pushButtonRefresh->setEnabled(true);
    disable();
    m_pUi->labelError->show();
}

void KVQuotaStatisticView::subscribeToErrors(bool subscribe)
{
    KVErrorService* errors = KVErrorService::getInstance();
    // The unique connection keeps repeated refreshes from calling the failure slot twice for one
    // error.
    if (subscribe)
        connect(errors, ErrorSignal, this, FailureSlot, Qt::UniqueConnection);
    else
        disconnect(errors, ErrorSignal, this, FailureSlot);
}

void KVQuotaStatisticView::initWithValues(QMap<KVConnection::KVQuotaStatistic, qlonglong>& statistic)
{
    enable();
    // Indexing this non-const map returns 0 for a missing key and inserts it, so an absent quota
    // is treated as a limit of 0.
    const qint64 quota = statistic[KVConnection::KVQuotaStatisticQuota];
    const qint64 quotaUsed = statistic[KVConnection::KVQuotaStatisticQuotaUsed];
    const QString usedText = usedStorageText(quotaUsed);
    const QString limitText = quotaText(quota);
    const bool storageReached = fillBar(m_pUi->progressBarData, quotaUsed, quota);
    m_pUi->progressBarData->setFormat(text(KVTextId::QuotaDataFigure).arg(usedText, limitText)
                                      + storagePercentText(quotaUsed, quota));
    m_pUi->labelExplanationData->setToolTip(
        text(KVTextId::QuotaDataDetail).arg(usedText, limitText, KVApplicationName));

    const qint64 cards = statistic[KVConnection::KVQuotaStatisticFilecards];
    const qint64 cardsUsed = statistic[KVConnection::KVQuotaStatisticFilecardsUsed];
    const bool cardsReached = fillBar(m_pUi->progressBarCards, cardsUsed, cards);
    m_pUi->progressBarCards->setFormat(text(KVTextId::QuotaCardFigure).arg(cardsUsed).arg(cards)
                                       + cardPercentText(cardsUsed, cards));
    m_pUi->labelExplanationCard->setToolTip(
        text(KVTextId::QuotaCardDetail).arg(cardsUsed).arg(cards).arg(KVApplicationName));

    m_pUi->progressBarData->setProperty(MaxReachedProperty, storageReached);
    m_pUi->progressBarCards->setProperty(MaxReachedProperty, cardsReached);
    // A changed property does not restyle a widget by itself, so the polish follows setProperty.
    // failsafeBars comes after fillBar, whose empty range it looks for.
    reloadStyle(m_pUi->progressBarCards);
    reloadStyle(m_pUi->progressBarData);
    failsafeBars(m_pUi->progressBarCards);
    failsafeBars(m_pUi->progressBarData);
}

// The product is formed in 64 bits and divided before the cast, so the result fits an int. 300 of
// 1200 gives step 250; 1999 of 2000 gives 999, as the division rounds down, so a bar with a limit
// is full only once that limit is reached. A limit of 0 or less leaves the range 0 to 0.
bool KVQuotaStatisticView::fillBar(QProgressBar* bar, qint64 used, qint64 limit)
{
    const bool reached = used >= limit;
    bar->setRange(0, limit > 0 ? BarSteps : 0);
    bar->setValue(reached || limit <= 0 ? bar->maximum() : static_cast<int>(used * BarSteps / limit));
    return reached;
}

void KVQuotaStatisticView::enable()
{
    m_pUi->progressBarData->setEnabled(true);
    m_pUi->progressBarCards->setEnabled(true);
}

void KVQuotaStatisticView::disable()
{
    m_pUi->progressBarData->setEnabled(false);
    m_pUi->progressBarCards->setEnabled(false);
}

void KVQuotaStatisticView::clear()
{
    disable();
    m_pUi->progressBarData->setValue(0);
    m_pUi->progressBarCards->setValue(0);
}

void KVQuotaStatisticView::reloadStyle(QWidget* widget)
{
    style()->unpolish(widget);
    style()->polish(widget);
}

// Qt draws a bar with the range 0 to 0 as a busy indicator; a bar without a limit is shown empty
// instead, with the range 0 to 1.
void KVQuotaStatisticView::failsafeBars(QProgressBar* bar)
{
    if (bar->minimum() != bar->maximum())
        return;
    bar->setRange(0, 1);
    bar->setValue(0);
}
