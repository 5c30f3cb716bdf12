/*
 * Builds one button per listed character and reports a click by the button's own text. The
 * constructor creates all buttons before it places them, since the width of the grid depends on
 * their number. slotShow opens the popup at the mouse pointer, and each resize cuts the window to
 * a rounded shape.
 */
#include "KVCharTable.h"

#include <QBitmap>
#include <QCursor>
#include <QGridLayout>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QVariant>
#include <QtMath>

#include "Ui_KVCharTable.h"

namespace {

// √ ≠ ≤ ≥ Σ μ ± π α β γ λ
const QList<ushort> Characters = {0x221A, 0x2260, 0x2264, 0x2265, 0x03A3, 0x03BC,
                                  0x00B1, 0x03C0, 0x03B1, 0x03B2, 0x03B3, 0x03BB};

const QString ButtonStyle = QStringLiteral(
    "QPushButton{min-width: 20px; min-height: 20px; max-width: 20px; max-height: 20px; width: 20px; height: 20px; "
    "font-size: 20px; background: transparent; color: white;}"
    "QPushButton:hover{background: rgba(255, 255, 255, 65%); color: black;}"
    "QPushButton:pressed{padding-top:2px;padding-left:26px;padding-right:22px;}");

}

KVCharTable::KVCharTable(QWidget* parent)
    : QWidget(parent)
    , m_pUi(new Ui_KVCharTable)
{
    m_pUi->setupUi(this);
    setLayout(m_pUi->gridLayout);
    setWindowFlags(Qt::Popup | Qt::FramelessWindowHint);
    createButtons();
    placeButtons();
    hide();
}

KVCharTable::~KVCharTable()
{
    for (QPushButton* button : m_buttons)
        disconnect(button, SIGNAL(clicked()), this, SLOT(slotDetectButtonClicked()));
    delete m_pUi;
}

void KVCharTable::createButtons()
{
    for (ushort character : Characters) {
        auto* button = new QPushButton(QString(QChar(character)), this);
        m_buttons.append(button);
        connect(button, SIGNAL(clicked()), this, SLOT(slotDetectButtonClicked()));
    }
}

void KVCharTable::placeButtons()
{
    // As many columns as the square root, cut; the rows follow (12: 4 of 3).
    const int count = m_buttons.size();
    const int columns = int(qSqrt(count));
    for (int index = 0; index < count; ++index) {
        QPushButton* button = m_buttons.at(index);
        // The application style sheet leaves these buttons alone.
        button->setProperty("overrideGlobalButtonStyle", QVariant(true));
        button->setStyleSheet(ButtonStyle);
        // Filled row by row: with 3 columns, index 7 goes to row 2, column 1.
        m_pUi->gridLayout->addWidget(button, index / columns, index % columns);
    }
}

QList<QPushButton*> KVCharTable::buttons() const
{
    return m_buttons;
}

void KVCharTable::slotShow()
{
    // A repeated call leaves an open popup where it is.
    if (isVisible())
        return;
    show();
    slotMoveToPosition();
}

void KVCharTable::slotMoveToPosition()
{
    move(QCursor::pos());
}

void KVCharTable::slotDetectButtonClicked()
{
    // sender() is set only while a signal calls this slot; a direct call gives null and emits
    // nothing.
    auto* button = qobject_cast<QPushButton*>(sender());
    if (button)
        emit signalCharTableButtonClicked(button->text());
}

void KVCharTable::resizeEvent(QResizeEvent*)
{
    QPixmap shape(size());
    // White marks what is cut away: the black rounded rectangle covers the rest, so the mask drops
    // just the corners.
    shape.fill(Qt::white);
    QPainter painter(&shape);
    painter.setBrush(QBrush(Qt::black, Qt::SolidPattern));
    painter.drawRoundedRect(shape.rect(), 25, 25, Qt::RelativeSize);
    // The painter must let go of the pixmap before the mask is read from it.
    painter.end();
    setMask(shape.createMaskFromColor(Qt::white, Qt::MaskInColor));
}
