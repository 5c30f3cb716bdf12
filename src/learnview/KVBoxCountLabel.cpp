#include "KVBoxCountLabel.h"

#include <QFontMetrics>

namespace {

const int SmallestPixelSize = 8;
// A shrunk count keeps this much room to the box's border on each side.
const int ShrunkMargin = 3;

}

KVBoxCountLabel::KVBoxCountLabel(QWidget* parent) :
    QLabel(parent)
{
}

void KVBoxCountLabel::setCount(int count)
{
    showFitting(QString::asprintf("%02.0f", double(count)));
}

void KVBoxCountLabel::clearCount()
{
    showFitting(QStringLiteral("00"));
}

void KVBoxCountLabel::showFitting(const QString& text)
{
    setText(text);
    // Back to the page's own size first, so a count that shrinks grows again.
    if (!styleSheet().isEmpty())
        setStyleSheet(QString());
    ensurePolished();
    QFont fitting = font();
    const int styled = fitting.pixelSize();
    const auto fits = [&fitting, &text](int room) { return QFontMetrics(fitting).horizontalAdvance(text) <= room; };
    int pixels = styled;
    if (!fits(contentsRect().width())) {
        while (pixels > SmallestPixelSize && !fits(contentsRect().width() - 2 * ShrunkMargin))
            fitting.setPixelSize(--pixels);
    }
    // The page's style sheet sets the font; only a sheet of the label's own wins over it.
    if (pixels != styled)
        setStyleSheet(QStringLiteral("font-size: %1px;").arg(pixels));
}
