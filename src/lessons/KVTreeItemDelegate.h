#pragma once

#include <QStyledItemDelegate>

// Paints the rows of the lesson trees: selection and hover background, the
// media icon of a multimedia lesson, the title on one line and, when asked,
// the card count in brackets behind it.
class KVTreeItemDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit KVTreeItemDelegate(bool showCardCount, QObject* parent = nullptr);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    // Draws the media icon of a multimedia lesson; returns the room it takes.
    static int paintMediaIcon(QPainter* painter, const QRect& rect, const QModelIndex& index);

    bool m_showCardCount;
};
