/*
 * Builds the result dialog in two steps: the constructor sets up the buttons and picks a random
 * post text, and initStatistics then adds the chart, so series() stays null until that call. Both
 * buttons record their answer in m_status before closing the dialog, and getStatus hands it out.
 * Until the post button is used the status is 1.
 */
#include "KVPostOnFacebookDialog.h"

#include <QChart>
#include <QChartView>
#include <QLegend>
#include <QPieSeries>
#include <QPieSlice>
#include <QRandomGenerator>

#include "KVLanguageText.h"
#include "texts/widgets-kit.h"
#include "ui_KVPostOnFacebookDialog.h"

using namespace QtCharts;

const QColor KVPostOnFacebookDialog::RightAnswerColour(135, 185, 32);
const QColor KVPostOnFacebookDialog::WrongAnswerColour(207, 39, 31);

namespace {

// The base's translucent background shows nothing: the chart and the buttons
// stand on a white panel, as in the program's other white boxes.
const QString PanelStyleSheet = QStringLiteral(
    "QWidget#widgetContainer { background-color: white; border-radius: 5px; }");

// Appends one group of answers, labelled with its name and count. The series owns the returned
// slice, which must not be deleted by hand.
QPieSlice* appendSlice(QPieSeries& series, int count, qint64 labelTextId, const QColor& colour)
{
    QPieSlice* slice = series.append(QStringLiteral("%1: %2").arg(KVLanguageText::ui(labelTextId)).arg(count), count);
    slice->setLabelVisible(true);
    slice->setColor(colour);
    slice->setBorderColor(Qt::gray);
    return slice;
}

} // namespace

KVPostOnFacebookDialog::KVPostOnFacebookDialog(QWidget* parent)
    : KVDialog(parent, QColor(Qt::black), Qt::FramelessWindowHint)
    , m_pUi(new Ui_KVPostOnFacebookDialog)
{
    m_pUi->setupUi(centralWidget());
    setStyleSheet(PanelStyleSheet);
    connect(m_pUi->pushButtonPostOnFacebook, SIGNAL(clicked()), this, SLOT(slotPostIt()));
    connect(m_pUi->pushButtonProceedNormal, SIGNAL(clicked()), this, SLOT(slotCancel()));
    m_pUi->pushButtonProceedNormal->setText(KVLanguageText::ui(KVTextId::LearnResultProceed));
    m_pUi->pushButtonPostOnFacebook->setText(randomPostText());
}

KVPostOnFacebookDialog::~KVPostOnFacebookDialog()
{
    delete m_pUi;
}

// Each call adds a further chart view to the layout, so one call per dialog is enough.
void KVPostOnFacebookDialog::initStatistics(int right, int wrong)
{
    m_status = 1;
    auto* series = new QPieSeries;
    series->setHoleSize(0.1);
    QPieSlice* rightSlice = appendSlice(*series, right, KVTextId::LearnResultRightAnswers, RightAnswerColour);
    QPieSlice* wrongSlice = appendSlice(*series, wrong, KVTextId::LearnResultWrongAnswers, WrongAnswerColour);
    // The larger group is pulled out of the ring, and on a tie the right answers are: 3 right and
    // 5 wrong move the wrong slice, 4 and 4 the right one. The distance set here applies to the
    // wrong slice alone; the right one keeps Qt's default.
    wrongSlice->setExplodeDistanceFactor(0.075);
    (right < wrong ? wrongSlice : rightSlice)->setExploded(true);

    auto* view = new QChartView(m_pUi->statisticsContentWidget);
    view->setFixedSize(600, 400);
    m_pUi->contentLayout->addWidget(view);
    view->setRenderHint(QPainter::Antialiasing);
    view->setFrameShape(QFrame::NoFrame);
    view->setBackgroundBrush(Qt::white);
    QChart* chart = view->chart();
    chart->setTitle(KVLanguageText::ui(KVTextId::LearnResultChartTitle));
    QFont titleFont;
    titleFont.setPixelSize(16);
    chart->setTitleFont(titleFont);
    // The chart takes ownership of the series; m_pSeries merely points to it.
    chart->addSeries(series);
    chart->legend()->setFont(QFont(QStringLiteral("Arial"), 12));
    m_pSeries = series;
}

void KVPostOnFacebookDialog::setFacebookButtonEnabled(bool enabled)
{
    m_pUi->pushButtonPostOnFacebook->setEnabled(enabled);
    m_pUi->pushButtonPostOnFacebook->hide();
}

int KVPostOnFacebookDialog::getStatus() const
{
    return m_status;
}

QPieSeries* KVPostOnFacebookDialog::series() const
{
    return m_pSeries;
}

void KVPostOnFacebookDialog::slotCancel()
{
    m_status = 1;
    reject();
}

void KVPostOnFacebookDialog::slotPostIt()
{
    m_status = 0;
    accept();
}

// Each of the three texts with the same chance.
QString KVPostOnFacebookDialog::randomPostText()
{
    static const qint64 texts[] = {KVTextId::LearnResultPostSecond, KVTextId::LearnResultPostThird,
                                   KVTextId::LearnResultPostFirst};
    // bounded(3) yields 0, 1 or 2, so the bound must match the length of texts.
    return KVLanguageText::ui(texts[QRandomGenerator::global()->bounded(3)]);
}
