#include "KVHomeViewColumn.h"

#include <QIcon>
#include <QStyle>

#include "KVDialogStyle.h"
#include "KVHomeStyle.h"
#include "KVHomeviewContentWidget.h"
#include "KVLanguageText.h"
#include "texts/mainwindow-home.h"
#include "ui_KVHomeViewColumn.h"

namespace {

const int ColumnWidth = 340;
const QSize ButtonImageSize(128, 128);
const QSize CaptionImageSize(36, 36);
const QSize CaptionImageMaximum(42, 42);
// The area the home page divides among its news rows.
const QSize ContentWidgetSize(294, 390);

// The span tag makes Qt treat the tooltip as rich text, which it wraps; plain text would stay on
// one long line.
QString tooltip(qint64 textId)
{
    return QStringLiteral("<span>%1</span>").arg(KVLanguageText::ui(textId));
}

}

KVHomeViewColumn::KVHomeViewColumn(const QString& caption, const QString& buttonText, QWidget* parent)
    : QWidget(parent)
    , m_pUi(new Ui_KVHomeViewColumn())
{
    m_pUi->setupUi(this);
    setFixedWidth(ColumnWidth);
    m_pUi->pushButtonColumnControlButton->setText(QString());
    m_pUi->labelColumnImage->setText(QString());
    m_pUi->labelColumnCaption->setText(caption);
    m_pUi->labelPushButtonCaption->setText(buttonText);
    m_pUi->contentWidget->layout()->setAlignment(Qt::AlignTop);
    connect(m_pUi->pushButtonColumnControlButton, SIGNAL(clicked()), this, SIGNAL(signalButtonPressed()));
    m_pUi->labelColumnCaption->setWordWrap(false);
}

KVHomeViewColumn::~KVHomeViewColumn()
{
    // Must run before m_pUi is deleted, since clear reaches the layout through it.
    clear();
    delete m_pUi;
}

void KVHomeViewColumn::setCaption(const QString& caption)
{
    m_pUi->labelColumnCaption->setText(caption);
}

void KVHomeViewColumn::setButtonText(const QString& text)
{
    m_pUi->labelPushButtonCaption->setText(text);
}

void KVHomeViewColumn::setButtonImagePaths(const QString& hoverImagePath, const QString& normalImagePath)
{
    m_hoverImagePath = hoverImagePath;
    m_normalImagePath = normalImagePath;
}

void KVHomeViewColumn::initButtonImage(const QString& path)
{
    m_pUi->pushButtonColumnControlButton->setIcon(KVHomeStyle::fittedIcon(path, ButtonImageSize));
}

void KVHomeViewColumn::setCaptionImage(const QString& path)
{
    m_pUi->labelColumnImage->setPixmap(QIcon(path).pixmap(CaptionImageSize, QIcon::Normal, QIcon::Off));
    m_pUi->labelColumnImage->setMaximumSize(CaptionImageMaximum);
}

void KVHomeViewColumn::retranslateTooltipTodo()
{
    m_pUi->labelColumnCaption->setToolTip(tooltip(KVTextId::HomeTodoCaptionTooltip));
    m_pUi->labelColumnImage->setToolTip(tooltip(KVTextId::HomeTodoImageTooltip));
}

// A constant, not the current size, so it can be used before the column has been laid out.
QSize KVHomeViewColumn::getContentWidgetSize() const
{
    return ContentWidgetSize;
}

void KVHomeViewColumn::addContentWidget(KVHomeviewContentWidget* row)
{
    m_rows.append(row);
    // The new row is already counted: the first makes the size 1, so it is odd and gets the second
    // colour, and the next one gets the first colour. With alternation off, each row gets the
    // first colour.
    const bool odd = m_rows.size() % 2 == 1;
    const char* colour = m_alternatingRowColors && odd ? KVHomeviewContentWidget::ModePropertySecondColor
                                                       : KVHomeviewContentWidget::ModePropertyFirstColor;
    row->setProperty(KVHomeviewContentWidget::ModePropertyName, QString::fromLatin1(colour));
    // UniqueConnection keeps a row that is added again from being connected twice.
    connect(row, SIGNAL(signalBusy()), this, SLOT(slotNewsItemBusy()), Qt::UniqueConnection);
    connect(row, SIGNAL(signalIdle()), this, SLOT(slotNewsIdle()), Qt::UniqueConnection);
    m_pUi->contentWidget->layout()->addWidget(row);
}

bool KVHomeViewColumn::alternatingRowColors() const
{
    return m_alternatingRowColors;
}

// Affects rows added from now on; those already in the column keep their colour.
void KVHomeViewColumn::setAlternatingRowColors(bool alternating)
{
    m_alternatingRowColors = alternating;
}

// Deletes the rows, so pointers obtained earlier from rows() are invalid afterwards.
void KVHomeViewColumn::clear()
{
    m_rows.clear();
    QLayout* layout = m_pUi->contentWidget->layout();
    // takeAt gives up the layout item but deletes neither it nor its widget, so both are deleted
    // here. It returns null once the layout is empty, which ends the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
}

bool KVHomeViewColumn::newspopupIsVisible() const
{
    for (const KVHomeviewContentWidget* row : m_rows) {
        if (row->newspopupIsVisible())
            return true;
    }
    return false;
}

QList<KVHomeviewContentWidget*> KVHomeViewColumn::rows() const
{
    return m_rows;
}

// Includes the row that sent the signal; openNewsPopup relies on this order and clears its own
// flag again afterwards.
void KVHomeViewColumn::setRowsBusy(bool busy)
{
    for (KVHomeviewContentWidget* row : qAsConst(m_rows))
        row->setBusy(busy);
}

void KVHomeViewColumn::slotNewsItemBusy()
{
    setRowsBusy(true);
}

void KVHomeViewColumn::slotNewsIdle()
{
    setRowsBusy(false);
}

void KVHomeViewColumn::showHover(bool hovered)
{
    initButtonImage(hovered ? m_hoverImagePath : m_normalImagePath);
    QLabel* caption = m_pUi->labelPushButtonCaption;
    caption->setProperty("isHovered", hovered);
    // Makes the style sheet look at isHovered again.
    style()->unpolish(caption);
    style()->polish(caption);
}

void KVHomeViewColumn::enterEvent(QEvent* event)
{
    showHover(true);
    QWidget::enterEvent(event);
}

void KVHomeViewColumn::leaveEvent(QEvent* event)
{
    showHover(false);
    QWidget::leaveEvent(event);
}

void KVHomeViewColumn::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    KVDialogStyle::paintStyledBackground(this);
}
