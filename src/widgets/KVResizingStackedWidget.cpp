/*
 * Takes all pages out of the stack on first use, then puts back just the wanted one, which
 * therefore sits at index 0.
 */
#include "KVResizingStackedWidget.h"

KVResizingStackedWidget::KVResizingStackedWidget(QWidget* parent)
    : QStackedWidget(parent)
{
}

void KVResizingStackedWidget::initPages()
{
    for (int index = 0; index < count(); ++index)
        m_pages.append(widget(index));
    for (QWidget* page : qAsConst(m_pages))
        removeWidget(page);
    m_initialised = true;
}

void KVResizingStackedWidget::setCurrentIndex(int index)
{
    if (!m_initialised)
        initPages();
    if (QWidget* shownBefore = widget(0))
        removeWidget(shownBefore);
    // An index out of range leaves the stack empty.
    if (index < 0 || index >= m_pages.size())
        return;
    addWidget(m_pages.at(index));
    QStackedWidget::setCurrentIndex(0);
}
