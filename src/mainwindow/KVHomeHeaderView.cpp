/*
 * Swaps the image and restyles the title as the pointer enters and leaves, and passes the button's
 * release on as its own signal. setImagePaths only stores the two paths, so initImage must supply
 * the first picture. Without stored paths, the first hover clears the icon.
 */
#include "KVHomeHeaderView.h"

#include <QIcon>
#include <QStyle>

#include "KVDialogStyle.h"
#include "KVHomeStyle.h"
#include "ui_KVHomeHeaderView.h"

namespace {
const QSize ImageSize(160, 160);
}

KVHomeHeaderView::KVHomeHeaderView(QWidget* parent)
    : QWidget(parent)
    , m_pUi(new Ui_KVHomeHeaderView())
{
    m_pUi->setupUi(this);
    KVHomeStyle::applyHomeStyleSheet(this);
    connect(m_pUi->imageButton, SIGNAL(released()), this, SIGNAL(signalButtonPressed()));
    m_pUi->titleLabel->setProperty("isHovered", false);
    m_pUi->imageButton->setFlat(true);
    m_pUi->verticalLayout->setAlignment(Qt::AlignTop);
}

KVHomeHeaderView::~KVHomeHeaderView()
{
    delete m_pUi;
}

void KVHomeHeaderView::initTitle(const QString& text)
{
    m_pUi->titleLabel->setText(text);
}

void KVHomeHeaderView::initImage(const QString& path)
{
    m_pUi->imageButton->setIcon(KVHomeStyle::fittedIcon(path, ImageSize));
    m_pUi->imageButton->setFixedSize(ImageSize);
}

void KVHomeHeaderView::setImagePaths(const QString& hoverImagePath, const QString& normalImagePath)
{
    m_hoverImagePath = hoverImagePath;
    m_normalImagePath = normalImagePath;
}

void KVHomeHeaderView::showHover(bool hovered)
{
    initImage(hovered ? m_hoverImagePath : m_normalImagePath);
    m_pUi->titleLabel->setProperty("isHovered", hovered);
    // Style sheet rules that select on a property are matched when a widget is polished, so the
    // changed isHovered shows only after this round trip.
    style()->unpolish(m_pUi->titleLabel);
    style()->polish(m_pUi->titleLabel);
}

void KVHomeHeaderView::enterEvent(QEvent* event)
{
    showHover(true);
    QWidget::enterEvent(event);
}

void KVHomeHeaderView::leaveEvent(QEvent* event)
{
    showHover(false);
    QWidget::leaveEvent(event);
}

// A QWidget subclass does not draw its style sheet background by itself.
void KVHomeHeaderView::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    KVDialogStyle::paintStyledBackground(this);
}
