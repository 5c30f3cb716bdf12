#pragma once

#include <QHeaderView>

#include "KVMainviewNamespace.h"

class QLabel;
class QToolButton;

// The header of the lesson trees: a bold title and a star button that
// switches the favourite filter.
class KVTreeviewHeaderView : public QHeaderView
{
    Q_OBJECT

public:
    KVTreeviewHeaderView(QString title, QWidget* parent);

    void setStarTooltip(QString text);
    void setTitle(QString text);
    QToolButton* favouriteButton() const;

signals:
    void signalFavouriteFilterSwitched(KVMainviewNamespace::KVSpecialFilecardFilter mode);

private slots:
    void slotFavouriteFilterButtonClicked();

private:
    bool m_favouriteFilterActive = false;
    QToolButton* m_pFavouriteButton;
    QLabel* m_pTitleLabel;
};
