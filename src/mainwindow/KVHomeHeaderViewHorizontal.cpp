/*
 * Shows a fixed title and image under the shared home style sheet, with no reaction to the
 * pointer. Callers fill it through initTitle and initImage.
 */
#include "KVHomeHeaderViewHorizontal.h"

#include <QIcon>

#include "KVDialogStyle.h"
#include "KVHomeStyle.h"
#include "ui_KVHomeHeaderViewHorizontal.h"

namespace {
const QSize ImageSize(40, 40);
}

KVHomeHeaderViewHorizontal::KVHomeHeaderViewHorizontal(QWidget* parent)
    : QWidget(parent)
    , m_pUi(new Ui_KVHomeHeaderViewHorizontal())
{
    m_pUi->setupUi(this);
    KVHomeStyle::applyHomeStyleSheet(this);
}

KVHomeHeaderViewHorizontal::~KVHomeHeaderViewHorizontal()
{
    delete m_pUi;
}

void KVHomeHeaderViewHorizontal::initTitle(const QString& text)
{
    m_pUi->titleLabel->setText(text);
}

void KVHomeHeaderViewHorizontal::initImage(const QString& path)
{
    // QIcon hands out a pixmap of at most 40x40 and does not enlarge a smaller bitmap, unlike
    // KVHomeStyle::fittedIcon.
    m_pUi->imageLabel->setPixmap(QIcon(path).pixmap(ImageSize, QIcon::Normal, QIcon::Off));
    m_pUi->imageLabel->setMaximumSize(ImageSize);
}

void KVHomeHeaderViewHorizontal::paintEvent(QPaintEvent* event)
{
    Q_UNUSED(event)
    KVDialogStyle::paintStyledBackground(this);
}
