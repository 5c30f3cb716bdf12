/*
 * A tree header that shows a title and a star button in place of the usual column captions. The
 * owner supplies the texts and sets them again when the language changes. A click on the star
 * flips the filter state, changes the icon and emits the new mode; applying the filter is left to
 * the receiver.
 */
#include "KVTreeviewHeaderView.h"

#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace {

QString headerStyleSheet()
{
    QFile file(QStringLiteral(":/qss/headerStylesheet.css"));
    // If the resource cannot be opened, the sheet is empty and the header keeps its default look.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

}

KVTreeviewHeaderView::KVTreeviewHeaderView(QString title, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent)
    , m_pFavouriteButton(new QToolButton(this))
    , m_pTitleLabel(new QLabel(title, this))
{
    auto* layout = new QHBoxLayout(this);
    m_pFavouriteButton->setObjectName(QStringLiteral("favouriteButton"));
    // The star starts with its disabled icon, which has to agree with the starting value of
    // m_favouriteFilterActive.
    m_pFavouriteButton->setIcon(QIcon(QStringLiteral(":/images/favourite_disabled")));
    m_pFavouriteButton->setIconSize(QSize(20, 20));
    // The frame shows the keyboard's place; transparent beside, so the star stays put.
    m_pFavouriteButton->setStyleSheet(QStringLiteral(
        "QToolButton { border: 1px solid transparent; border-radius: 2px; } QToolButton:focus { border-color: #6892c0; }"));
    m_pFavouriteButton->setMinimumSize(15, 15);
    layout->addWidget(m_pTitleLabel);
    layout->addWidget(m_pFavouriteButton);
    setStyleSheet(headerStyleSheet());
    connect(m_pFavouriteButton, &QToolButton::clicked, this, &KVTreeviewHeaderView::slotFavouriteFilterButtonClicked);
    // The last column takes up the remaining width, so the header leaves no gap beside it.
    setStretchLastSection(true);
    setMinimumHeight(40);
}

void KVTreeviewHeaderView::setStarTooltip(QString text)
{
    m_pFavouriteButton->setToolTip(text);
}

void KVTreeviewHeaderView::setTitle(QString text)
{
    m_pTitleLabel->setText(text);
}

QToolButton* KVTreeviewHeaderView::favouriteButton() const
{
    return m_pFavouriteButton;
}

void KVTreeviewHeaderView::slotFavouriteFilterButtonClicked()
{
    // Flipped first, because the icon and the signal both read the new value: from false, a click
    // shows the enabled icon and sends FavouriteFilecards, and the next click sends AllFilecards.
    m_favouriteFilterActive = !m_favouriteFilterActive;
    m_pFavouriteButton->setIcon(QIcon(m_favouriteFilterActive ? QStringLiteral(":/images/favourite_enabled")
                                                              : QStringLiteral(":/images/favourite_disabled")));
    emit signalFavouriteFilterSwitched(m_favouriteFilterActive ? KVMainviewNamespace::FavouriteFilecards
                                                               : KVMainviewNamespace::AllFilecards);
}
