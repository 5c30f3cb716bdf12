/*
 * Declares a delegate whose paint() hands each supported column to its own helper, with
 * drawCentred() shared by the two helpers that place a pixmap themselves.
 */
#pragma once

#include <QPixmap>
#include <QStyledItemDelegate>

class KVFileCardsTableModel;

// Paints the open marker (column 0), the favourite star (column 2) and the
// centred card-type icon (column 8) of the card table.
class KVTableviewFilecardsDelegate : public QStyledItemDelegate
{
    Q_OBJECT

public:
    // Keeps a reference to the model, which must outlive the delegate and be the one whose indexes
    // are painted.
    KVTableviewFilecardsDelegate(KVFileCardsTableModel& model, QObject* parent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    void paintFavourite(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintOpenMarker(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    void paintCardType(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const;
    static void drawCentred(QPainter* painter, const QRect& rect, QPixmap pixmap, qreal ratio);

    // Asked during painting for the item behind an index.
    KVFileCardsTableModel& m_model;
    QPixmap m_favouriteEnabled;
    QPixmap m_favouriteDisabled;
    QPixmap m_openFilecard;
    QPixmap m_openFilecardWhite;
};
