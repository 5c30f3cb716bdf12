#pragma once

#include <QList>
#include <QStackedWidget>

// A stacked widget that holds only the page being shown, so that it takes the
// size of that page instead of the size of its largest one. All pages must be
// added before the first setCurrentIndex.
class KVResizingStackedWidget : public QStackedWidget
{
    Q_OBJECT

public:
    explicit KVResizingStackedWidget(QWidget* parent = nullptr);

    void initPages();

public slots:
    void setCurrentIndex(int index);

private:
    bool m_initialised = false;
    // Not owned by the list: the pages stay children of the widget.
    QList<QWidget*> m_pages;
};
