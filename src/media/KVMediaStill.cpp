/*
 * Lays out a symbol and a name in a small box of fixed size and reports a left click on it as a
 * signal.
 */
#include "KVMediaStill.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>

namespace {
const QString MediaSymbol = QStringLiteral(":/images/learnview/media_symbol");
const int StillHeight = 40;
const int StillWidth = 220;
}

KVMediaStill::KVMediaStill(const QString& name, QWidget* parent)
    : QWidget(parent)
    , m_pName(new QLabel(this))
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    auto* symbol = new QLabel(this);
    symbol->setPixmap(QPixmap(MediaSymbol));
    layout->addWidget(symbol);
    // Dropped file names become original names: never rich text.
    m_pName->setTextFormat(Qt::PlainText);
    layout->addWidget(m_pName, 1);
    setName(name);
    // The size does not follow the name, so a long one is cut off instead of widening the box.
    setFixedSize(StillWidth, StillHeight);
}

void KVMediaStill::setName(const QString& name)
{
    m_pName->setText(name);
}

void KVMediaStill::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton)
        emit signalClicked();
    // The base class ignores the event, so the release also travels on to the parent widget.
    QWidget::mouseReleaseEvent(event);
}
