#include "KVHomeviewContentWidget.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QStyle>

#include "KVConnection.h"
#include "KVDialogStyle.h"
#include "KVHomeStyle.h"
#include "KVNewsPopup.h"
#include "KVShopDialogHandler.h"
#include "ui_KVHomeviewContentWidget.h"

const char* const KVHomeviewContentWidget::ModePropertyName = "mode";
const char* const KVHomeviewContentWidget::ModePropertyFirstColor = "firstcolor";
const char* const KVHomeviewContentWidget::ModePropertySecondColor = "secondcolor";

namespace {

// Only the presence of this property counts; its value is not read.
const char* const ShowMoreProperty = "showMoreNewsOfCurrentItem";
const QSize PopupSize(800, 600);
const int TodoRowHeight = 59;
const int NewsBodyMaximumWidth = 280;
const double PopupOverlayOpacity = 0.3;

}

KVHomeviewContentWidget::KVHomeviewContentWidget(QWidget* parent, const QString& title, const QString& body)
    : QWidget(parent)
    , m_pUi(new Ui_KVHomeviewContentWidget())
{
    m_pUi->setupUi(this);
    KVHomeStyle::applyHomeStyleSheet(this);
    m_pUi->bodyLabel->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_pUi->bodyLabel->setOpenExternalLinks(true);
    m_pUi->titleLabel->setText(title);
    m_pUi->bodyLabel->setText(body);
    // The row filters its own events too, so a click beside the labels takes the same path as one
    // on them.
    installEventFilter(this);
    m_pUi->bodyLabel->installEventFilter(this);
    m_pUi->titleLabel->installEventFilter(this);
    // The home page measures the teasers with these fonts: they must be the shown ones.
    ensurePolished();
}

KVHomeviewContentWidget::~KVHomeviewContentWidget()
{
    delete m_pUi;
}

// For a placeholder row, call setAsDummyItem first: the hand cursor and the property that allows
// the popup are set here and not taken back later.
void KVHomeviewContentWidget::setMode(ContentMode mode)
{
    m_contentMode = mode;
    if (mode == ContentModeNews) {
        m_pUi->bodyLabel->setMaximumWidth(NewsBodyMaximumWidth);
        if (m_realItem) {
            setProperty(ShowMoreProperty, QString());
            setCursor(Qt::PointingHandCursor);
        }
        m_pUi->gridLayout->setAlignment(Qt::AlignTop);
    } else if (mode == ContentModeTodo) {
        m_pUi->bodyLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // Taking the labels out of the grid leaves them children of the row; adding them again
        // puts them side by side, title in column 0 and body in column 1.
        m_pUi->gridLayout->removeWidget(m_pUi->titleLabel);
        m_pUi->gridLayout->removeWidget(m_pUi->bodyLabel);
        m_pUi->gridLayout->addWidget(m_pUi->titleLabel, 0, 0);
        m_pUi->gridLayout->addWidget(m_pUi->bodyLabel, 0, 1);
        setFixedHeight(TodoRowHeight);
    }
}

KVHomeviewContentWidget::ContentMode KVHomeviewContentWidget::mode() const
{
    return m_contentMode;
}

void KVHomeviewContentWidget::setStyleMode(const QString& styleMode)
{
    // Works in three passes: the old style is removed from all three widgets, then the property
    // changes, then they are polished so that the rules for the new value apply.
    const QList<QWidget*> styled{m_pUi->bodyLabel, m_pUi->titleLabel, m_pUi->centralFrame};
    for (QWidget* widget : styled)
        style()->unpolish(widget);
    setProperty(ModePropertyName, styleMode);
    for (QWidget* widget : styled)
        widget->setProperty(ModePropertyName, styleMode);
    for (QWidget* widget : styled)
        style()->polish(widget);
}

void KVHomeviewContentWidget::setAsDummyItem()
{
    m_realItem = false;
}

bool KVHomeviewContentWidget::isRealItem() const
{
    return m_realItem;
}

void KVHomeviewContentWidget::alignBodyCenter()
{
    m_pUi->gridLayout->setAlignment(Qt::AlignTop);
    m_pUi->bodyLabel->setAlignment(Qt::AlignHCenter);
}

void KVHomeviewContentWidget::initTitleLabel(const QString& text)
{
    m_pUi->titleLabel->setText(text);
}

void KVHomeviewContentWidget::initBodyLabel(const QString& text)
{
    m_pUi->bodyLabel->setText(text);
}

QString KVHomeviewContentWidget::titleText() const
{
    return m_pUi->titleLabel->text();
}

QString KVHomeviewContentWidget::bodyText() const
{
    return m_pUi->bodyLabel->text();
}

void KVHomeviewContentWidget::setFullNewsText(const QString& html)
{
    m_fullNewsText = html;
}

void KVHomeviewContentWidget::setNewsTitle(const QString& title)
{
    m_newsTitle = title;
}

void KVHomeviewContentWidget::setBusy(bool busy)
{
    m_busy = busy;
}

bool KVHomeviewContentWidget::isBusy() const
{
    return m_busy;
}

// The popup does not exist before the first click, so the pointer is tested first.
bool KVHomeviewContentWidget::newspopupIsVisible() const
{
    return m_pNewsPopup && m_pNewsPopup->isVisible();
}

KVNewsPopup* KVHomeviewContentWidget::newsPopup() const
{
    return m_pNewsPopup;
}

QFont KVHomeviewContentWidget::getBodyFont() const
{
    return m_pUi->bodyLabel->font();
}

QFont KVHomeviewContentWidget::getTitleFont() const
{
    return m_pUi->titleLabel->font();
}

// The size of the body label, not of the whole row.
QSize KVHomeviewContentWidget::getWidgetSize() const
{
    return m_pUi->bodyLabel->size();
}

void KVHomeviewContentWidget::setColor(const QColor& color)
{
    QPalette colours = palette();
    colours.setColor(QPalette::Window, color);
    setPalette(colours);
}

void KVHomeviewContentWidget::applyWindowCenterGeometry()
{
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Centres the popup in the primary screen's free area: with 1920x1040 at the origin, an
    // 800x600 popup starts at (560, 220).
    m_popupGeometry = QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, PopupSize, available);
}

QRect KVHomeviewContentWidget::popupGeometry() const
{
    return m_popupGeometry;
}

bool KVHomeviewContentWidget::opensPopupOn(QObject* watched, QEvent* event) const
{
    // The type is tested first because the cast is valid only for mouse events.
    if (event->type() != QEvent::MouseButtonRelease
        || static_cast<QMouseEvent*>(event)->button() != Qt::LeftButton)
        return false;
    if (watched != this && watched != m_pUi->titleLabel && watched != m_pUi->bodyLabel)
        return false;
    return m_contentMode == ContentModeNews && m_realItem;
}

bool KVHomeviewContentWidget::eventFilter(QObject* watched, QEvent* event)
{
    if (!opensPopupOn(watched, event))
        return QWidget::eventFilter(watched, event);
    // Returning true swallows the click, so nothing happens while a popup is open or closing.
    if (m_busy)
        return true;
    if (!property(ShowMoreProperty).isValid())
        return QWidget::eventFilter(watched, event);
    openNewsPopup();
    return true;
}

// Made at the first click: most rows are never opened, and a web view is dear.
KVNewsPopup* KVHomeviewContentWidget::ensureNewsPopup()
{
    if (!m_pNewsPopup) {
        // The row is the parent and so deletes the popup. Connecting here, once per popup, keeps
        // signalClosed from calling the slot several times.
        m_pNewsPopup = new KVNewsPopup(this);
        connect(m_pNewsPopup, SIGNAL(signalClosed()), this, SLOT(slotNewsPopupClosed()));
        m_pNewsPopup->hide();
    }
    return m_pNewsPopup;
}

void KVHomeviewContentWidget::openNewsPopup()
{
    // With a direct connection, the column has marked all rows busy, this one included, when emit
    // returns. The flag must then be cleared for this row, or slotNewsPopupClosed would return
    // early and leave the overlay up and the other rows blocked.
    emit signalBusy();
    applyWindowCenterGeometry();
    m_busy = false;
    KVNewsPopup* popup = ensureNewsPopup();
    popup->setGeometry(QRect(m_popupGeometry.topLeft(), PopupSize));
    KVShopDialogHandler::getInstance()->slotShowOverlay(PopupOverlayOpacity, KVConnection::KVOverlayTypePlain);
    // Title and text are set before the size is settled and the popup shown, so it appears with
    // its content.
    popup->setNewsTitleAsDate(m_newsTitle);
    popup->setNewsTextAsHtml(m_fullNewsText);
    KVDialogStyle::settleSizeBeforeShowing(popup);
    popup->show();
}

void KVHomeviewContentWidget::slotNewsPopupClosed()
{
    // Guards against re-entry: if hiding the popup emits signalClosed again, the flag set below
    // ends that second call here.
    if (m_busy)
        return;
    m_busy = true;
    slotHideAnimationFinished();
}

void KVHomeviewContentWidget::slotHideAnimationFinished()
{
    if (m_pNewsPopup) {
        m_pNewsPopup->hide();
        m_pNewsPopup->clearHtml();
    }
    KVShopDialogHandler::getInstance()->slotRestoreWindowOpacity();
    // Cleared before signalIdle, so this row takes clicks again even if nobody listens to the
    // signal.
    m_busy = false;
    emit signalIdle();
}

void KVHomeviewContentWidget::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    KVDialogStyle::paintStyledBackground(this);
}
