// Draws the widget kit's pictures and animations into a folder:
//
//   kvimagegen <output folder>
//
// Qt reads GIF but cannot write it, so the animations are written by the
// small GIF encoder below. Run it by hand when a picture changes and commit
// what it wrote into src/recources/img.
#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPair>
#include <QPolygonF>
#include <QTransform>
#include <QVector>

namespace {

// The pictures share these colours: changing one alters many of the written files at once.
const QColor Blue(0x3c, 0x7f, 0xc4);
const QColor Green(135, 185, 32);
const QColor Grey(0x8a, 0x8a, 0x8a);
// The size of the written files; the drawing code itself works in SyncShownSize units, which
// syncCanvas maps onto it.
const QSize SyncPictureSize(700, 236);
// The sync window shows its 700 x 236 pictures stretched into an area of
// about 646 x 146: they are drawn for that area, so that circles stay round.
const QSizeF SyncShownSize(646, 146);

// The palette of an animation: its 255 most frequent colours (at 5 bits a
// channel) and, last, transparency.
const int TransparentIndex = 255;

// Packs the upper five bits of each channel into a number from 0 to 32767, leaving alpha out. Blue
// (60, 127, 196) gives 7, 15 and 24, so 7 * 1024 + 15 * 32 + 24 = 7672.
int colourKey(QRgb pixel)
{
    return ((qRed(pixel) >> 3) << 10) | ((qGreen(pixel) >> 3) << 5) | (qBlue(pixel) >> 3);
}

// The colour that stands for all pixels of a key. Each channel's five bits are widened to eight by
// repeating the upper ones at the bottom, so that 31 becomes 255 and not 248; the key of Blue
// comes back as (57, 123, 198).
QRgb colourOfKey(int key)
{
    const auto channel = [](int bits) { return bits << 3 | bits >> 2; };
    return qRgb(channel((key >> 10) & 31), channel((key >> 5) & 31), channel(key & 31));
}

// One palette for all frames of an animation. The constructor chooses the colours, indexOf maps
// pixels onto them and table writes them out. A colour's position in m_colours is its index in the
// file, so the order must not change once the palette is built.
class GifPalette
{
public:
    explicit GifPalette(const QVector<QImage>& frames)
    {
        // One counter for each possible key, two to the power of 15.
        QVector<int> counts(32768, 0);
        for (const QImage& frame : frames) {
            for (int y = 0; y < frame.height(); ++y) {
                for (int x = 0; x < frame.width(); ++x) {
                    const QRgb pixel = frame.pixel(x, y);
                    // The same threshold as in indexOf: pixels that will be written as transparent
                    // must not take up palette places.
                    if (qAlpha(pixel) >= 128)
                        ++counts[colourKey(pixel)];
                }
            }
        }
        QVector<int> keys;
        for (int key = 0; key < counts.size(); ++key) {
            if (counts[key] > 0)
                keys << key;
        }
        // Most frequent first, so that the cut at 255 drops the rarest colours. Keys with equal
        // counts may come in either order.
        std::sort(keys.begin(), keys.end(), [&counts](int a, int b) { return counts[a] > counts[b]; });
        for (int index = 0; index < keys.size() && index < TransparentIndex; ++index)
            m_colours << colourOfKey(keys[index]);
        // -1 marks a key whose index has not been looked up yet.
        m_indexOfKey.fill(-1, 32768);
    }

    // Not const, because it fills the cache: the search through the palette runs once per key
    // rather than once per pixel.
    int indexOf(QRgb pixel)
    {
        if (qAlpha(pixel) < 128)
            return TransparentIndex;
        int& index = m_indexOfKey[colourKey(pixel)];
        // Searches with the key's standing colour, not the pixel's own, so the result does not
        // depend on which pixel of the key came first. A key that made it into the palette is
        // found at distance 0.
        if (index < 0)
            index = nearest(colourOfKey(colourKey(pixel)));
        return index;
    }

    // Gives 256 entries of three bytes, 768 in all, however few colours there are, since the
    // file's header announces a full table. Unused places, and the transparent one at the end, are
    // black.
    QByteArray table() const
    {
        QByteArray colours;
        for (int index = 0; index < 256; ++index) {
            const QRgb colour = index < m_colours.size() ? m_colours[index] : qRgb(0, 0, 0);
            colours.append(char(qRed(colour))).append(char(qGreen(colour))).append(char(qBlue(colour)));
        }
        return colours;
    }

private:
    // Takes the smallest squared distance over the three channels; the largest possible, 3 * 255 *
    // 255 = 195075, fits an int. The strict comparison lets the lower index win a tie, which is
    // the more frequent colour. Without colours it returns 0.
    int nearest(QRgb colour) const
    {
        int best = 0;
        int bestDistance = INT_MAX;
        for (int index = 0; index < m_colours.size(); ++index) {
            const int red = qRed(colour) - qRed(m_colours[index]);
            const int green = qGreen(colour) - qGreen(m_colours[index]);
            const int blue = qBlue(colour) - qBlue(m_colours[index]);
            const int distance = red * red + green * green + blue * blue;
            if (distance < bestDistance) {
                bestDistance = distance;
                best = index;
            }
        }
        return best;
    }

    // Holds at most 255 colours, so that index 255 stays free for transparency.
    QVector<QRgb> m_colours;
    // The palette index by colour key, or -1 as long as it is unknown.
    QVector<int> m_indexOfKey;
};

// Variable-length LZW codes of the GIF format, least significant bit first.
class GifCodeWriter
{
public:
    // Puts the code above the bits still waiting and moves full bytes out from the low end. Code
    // 256 at 9 bits gives the byte 0x00 and leaves a single 1; code 5 after it gives 0x0b and
    // leaves two zero bits. The code must fit its width, or its upper bits would spill into the
    // next one. At most 7 bits wait, so with 12 more the 32 bits suffice.
    void write(int code, int width)
    {
        m_bits |= quint32(code) << m_bitCount;
        m_bitCount += width;
        while (m_bitCount >= 8) {
            m_bytes.append(char(m_bits & 0xff));
            m_bits >>= 8;
            m_bitCount -= 8;
        }
    }
    // Fills the last byte up with zero bits. Meant as the last call: the waiting bits are not
    // cleared, so a second call would append them again.
    QByteArray finish()
    {
        if (m_bitCount > 0)
            m_bytes.append(char(m_bits & 0xff));
        return m_bytes;
    }

private:
    QByteArray m_bytes;
    quint32 m_bits = 0;
    int m_bitCount = 0;
};

// Replaces runs seen before by their code. The prefix is the code of the longest known run ending
// at the current position; when a symbol no longer extends it, the prefix is written and the
// longer run gets the next code. The indexes 7, 7, 7 give clear, 7, 258 and end, as 258 came to
// stand for "7, 7". Needs at least one index.
QByteArray lzwCompress(const QByteArray& indexes)
{
    // Indexes take the codes 0 to 255, so clear and end follow them, new runs start at 258, and 9
    // bits are needed from the start.
    const int clearCode = 256;
    const int endCode = 257;
    GifCodeWriter writer;
    QHash<quint32, int> table;
    int nextCode = 258;
    int width = 9;
    writer.write(clearCode, width);
    int prefix = quint8(indexes.at(0));
    for (int position = 1; position < indexes.size(); ++position) {
        const int symbol = quint8(indexes.at(position));
        // The symbol fills the low 8 bits and the prefix, below 4096, lies above them, so each
        // pair has its own key.
        const quint32 key = (quint32(prefix) << 8) | quint32(symbol);
        const auto found = table.constFind(key);
        if (found != table.constEnd()) {
            prefix = found.value();
            continue;
        }
        writer.write(prefix, width);
        // Codes have at most 12 bits, so at 4096 no further run can be numbered. The clear code,
        // still in the old width, tells the reader to start over as well; table, next code and
        // width must be reset together or the two sides drift apart.
        if (nextCode == 4096) {
            writer.write(clearCode, width);
            table.clear();
            nextCode = 258;
            width = 9;
        } else {
            table.insert(key, nextCode);
            // Code 512 is the first to need 10 bits and can be the next one written, so the width
            // grows as it is handed out. The reader's table runs one entry behind and widens at
            // the same point of the stream.
            if (nextCode == (1 << width) && width < 12)
                ++width;
            ++nextCode;
        }
        // The symbol that broke the run is not written yet: it starts the next one.
        prefix = symbol;
    }
    writer.write(prefix, width);
    writer.write(endCode, width);
    return writer.finish();
}

// GIF stores 16-bit numbers with the low byte first: 700 is 0x02bc and becomes 0xbc, 0x02.
void appendWord(QByteArray& data, int value)
{
    data.append(char(value & 0xff)).append(char((value >> 8) & 0xff));
}

// Writes one looping animation with a palette common to all frames. There must be at least one
// frame, and all must have the size of the first, by which every frame is described and read. The
// delay counts hundredths of a second: 8 shows each frame for 0.08 s.
QByteArray gif(const QVector<QImage>& frames, int delayHundredths)
{
    const QSize size = frames.first().size();
    GifPalette palette(frames);
    QByteArray data("GIF89a");
    appendWord(data, size.width());
    appendWord(data, size.height());
    // Says that a global table of 256 colours follows, with background index 0 and no aspect ratio
    // given. It must agree with the 768 bytes that table returns.
    data.append(char(0xf7)).append('\0').append('\0');
    data.append(palette.table());
    // The extension that makes players repeat; its count of 0 means without end. The length is
    // passed because the text contains zero bytes, at which an append without it would stop.
    data.append("\x21\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00", 19);
    for (const QImage& frame : frames) {
        // This block belongs to the frame right after it. Clearing to the background matters for
        // frames with transparent pixels, through which the frame before would otherwise still
        // show.
        data.append("\x21\xf9\x04", 3);
        data.append(char(0x09));  // restore to background, transparency on
        appendWord(data, delayHundredths);
        data.append(char(TransparentIndex)).append('\0');
        // Each frame covers the whole picture from position 0, 0 and has no colour table of its
        // own.
        data.append(',');
        appendWord(data, 0);
        appendWord(data, 0);
        appendWord(data, size.width());
        appendWord(data, size.height());
        data.append('\0');
        QByteArray indexes;
        indexes.reserve(size.width() * size.height());
        // The rows are read as QRgb below, which needs 32-bit pixels, and indexOf expects colours
        // not multiplied by alpha.
        const QImage argb = frame.convertToFormat(QImage::Format_ARGB32);
        for (int y = 0; y < size.height(); ++y) {
            const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
            for (int x = 0; x < size.width(); ++x)
                indexes.append(char(palette.indexOf(line[x])));
        }
        // The smallest code size; lzwCompress starts one bit wider, at 9, and derives its clear
        // code 256 from the same 8.
        data.append(char(8));
        const QByteArray compressed = lzwCompress(indexes);
        // Data goes out in blocks of at most 255 bytes, each behind its length: 600 bytes become
        // 255, 255 and 90. The zero length after the loop ends the frame's data.
        for (int offset = 0; offset < compressed.size(); offset += 255) {
            const QByteArray block = compressed.mid(offset, 255);
            data.append(char(block.size())).append(block);
        }
        data.append('\0');
    }
    return data.append(';');
}

// The fill is needed: a new QImage holds whatever its memory contained, and most drawings leave
// part of their ground uncovered.
QImage canvas(const QSize& size, const QColor& ground = Qt::transparent)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(ground);
    return image;
}

void antialiased(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing);
}

// Mixes channel by channel: share 0 gives the first colour, 1 the second, and values outside that
// range are not meant. Blue with 0.6 of white takes red from 60 to 177. The result is opaque,
// whatever alpha the two had.
QColor blend(const QColor& from, const QColor& to, qreal share)
{
    return QColor::fromRgbF(from.redF() + (to.redF() - from.redF()) * share,
                            from.greenF() + (to.greenF() - from.greenF()) * share,
                            from.blueF() + (to.blueF() - from.blueF()) * share);
}

// Three ellipses over a rounded bar, placed around the centre and scaled with it. At the 0.42 used
// for the sync pictures, the bar is about 76 units wide.
QPainterPath cloud(const QPointF& centre, qreal scale)
{
    QPainterPath path;
    path.addEllipse(centre + QPointF(-60, 0) * scale, 38 * scale, 32 * scale);
    path.addEllipse(centre + QPointF(-10, -22) * scale, 48 * scale, 44 * scale);
    path.addEllipse(centre + QPointF(45, -2) * scale, 40 * scale, 34 * scale);
    path.addRoundedRect(QRectF(centre + QPointF(-98, 0) * scale, QSizeF(182, 34) * scale), 17 * scale, 17 * scale);
    // Must precede simplified(), which merges the parts by this rule; with the default rule, areas
    // covered twice would become holes.
    path.setFillRule(Qt::WindingFill);
    return path.simplified();
}

// Places the whole arrow from its tip, 36 units long. Pointing down with the tip at y = 100, the
// head's base lies at 86 and the shaft runs from 64 to 87; the one unit of overlap avoids a seam
// between them.
void drawArrow(QPainter& painter, const QPointF& tip, bool pointsDown, const QColor& colour)
{
    const qreal direction = pointsDown ? 1 : -1;
    QPainterPath head;
    head.moveTo(tip);
    head.lineTo(tip + QPointF(-13, -14 * direction));
    head.lineTo(tip + QPointF(13, -14 * direction));
    head.closeSubpath();
    painter.fillPath(head, colour);
    painter.fillRect(QRectF(tip.x() - 5, pointsDown ? tip.y() - 36 : tip.y() + 13, 10, 23), colour);
}

// The point is the middle of the screen, not of the whole figure: the foot line lies 31 units
// below it. Pen and brush stay changed for the caller.
void drawComputer(QPainter& painter, const QPointF& centre)
{
    painter.setPen(QPen(Grey, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::white);
    painter.drawRoundedRect(QRectF(centre.x() - 40, centre.y() - 24, 80, 48), 4, 4);
    painter.drawLine(QPointF(centre.x() - 54, centre.y() + 31), QPointF(centre.x() + 54, centre.y() + 31));
}

QImage syncCanvas(QPainter& painter)
{
    QImage image = canvas(SyncPictureSize, Qt::white);
    painter.begin(&image);
    antialiased(painter);
    // Enlarges about 1.08 times across and 1.62 times down. Circles are therefore tall ellipses in
    // the file and become round again when the picture is stretched into the shown area.
    painter.scale(SyncPictureSize.width() / SyncShownSize.width(), SyncPictureSize.height() / SyncShownSize.height());
    return image;
}

// The arrow travels between cloud and computer; downloads fall, uploads rise.
QVector<QImage> syncFrames(bool download)
{
    QVector<QImage> frames;
    const int frameCount = 12;
    const QColor paleBlue = blend(Blue, Qt::white, 0.6);
    for (int frame = 0; frame < frameCount; ++frame) {
        QPainter painter;
        QImage image = syncCanvas(painter);
        painter.fillPath(cloud(QPointF(323, 30), 0.42), paleBlue);
        drawComputer(painter, QPointF(323, 102));
        // Runs from 0 to 11/12 and does not reach 1: frame 0 follows the last one when the
        // animation repeats, and a frame at 1 would make it pause there.
        const qreal progress = qreal(frame) / frameCount;
        // An upload runs the same way backwards, starting at the computer's end.
        const qreal travel = download ? progress : 1 - progress;
        // The tip falls from 64 to about 84 for a download and rises from 66 to about 46 for an
        // upload. The 10 units up or down make up for the arrow lying on the other side of its
        // tip.
        const QPointF tip(323, 54 + 22 * travel + (download ? 10 : -10));
        // Pale at the start, full blue in the middle at frame 6 and pale again towards the end,
        // which softens the jump back to the start.
        drawArrow(painter, tip, download, blend(Blue, Qt::white, 0.6 * (1 - std::sin(progress * M_PI))));
        painter.setPen(Qt::NoPen);
        for (int dot = 0; dot < 3; ++dot) {
            // One of three dots is lit in turn. The frame count must stay a multiple of three, or
            // the light would skip when the animation repeats.
            painter.setBrush(dot == frame % 3 ? Blue : paleBlue);
            // The two groups keep the same distance from the computer at 323: the innermost dots
            // are at 410 and 236, each 87 away.
            painter.drawEllipse(QPointF(410 + dot * 16, 102), 4, 4);
            painter.drawEllipse(QPointF(204 + dot * 16, 102), 4, 4);
        }
        painter.end();
        frames << image;
    }
    return frames;
}

// All points and the stroke are shares of the radius, so the mark keeps its proportions at any
// size: a radius of 48 gives a stroke of 9.6. It leaves a white pen and no brush set on the
// painter.
void drawCheckMark(QPainter& painter, const QPointF& centre, qreal radius, const QColor& ground)
{
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground);
    painter.drawEllipse(centre, radius, radius);
    QPainterPath check;
    check.moveTo(centre + QPointF(-0.48, 0.02) * radius);
    check.lineTo(centre + QPointF(-0.12, 0.38) * radius);
    check.lineTo(centre + QPointF(0.5, -0.32) * radius);
    painter.setPen(QPen(Qt::white, radius * 0.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(check);
}

QImage syncFinished()
{
    QPainter painter;
    QImage image = syncCanvas(painter);
    // The big mark stands above the arrow's place in the animations, and the small ones lie 90
    // units to either side.
    drawCheckMark(painter, QPointF(323, 70), 48, Green);
    drawCheckMark(painter, QPointF(233, 84), 20, Green.lighter(125));
    drawCheckMark(painter, QPointF(413, 84), 20, Green.lighter(125));
    painter.end();
    return image;
}

// Twelve dots whose colour fades from the program blue to a pale one behind the leading dot.
QVector<QImage> spinnerFrames()
{
    QVector<QImage> frames;
    const int dots = 12;
    // There are as many frames as dots: each frame moves the lead on by one dot, and the last
    // leads back into the first.
    for (int frame = 0; frame < dots; ++frame) {
        QImage image = canvas(QSize(128, 128));
        QPainter painter(&image);
        antialiased(painter);
        painter.setPen(Qt::NoPen);
        for (int dot = 0; dot < dots; ++dot) {
            // Picture coordinates grow downwards, so rising angles, and with them the leading dot,
            // go clockwise.
            const qreal angle = 2 * M_PI * dot / dots;
            // How many frames ago the lead was on this dot. Adding the dot count keeps the
            // remainder from turning negative: in frame 0, dot 11 gets (0 - 11 + 12) % 12 = 1.
            const int age = (frame - dot + dots) % dots;
            // Age 0 is the full blue; the highest age, 11, gives a share of exactly 1 and so the
            // palest colour.
            painter.setBrush(blend(Blue, QColor(0xdc, 0xe8, 0xf5), qreal(age) / (dots - 1)));
            painter.drawEllipse(QPointF(64 + 46 * std::cos(angle), 64 + 46 * std::sin(angle)), 10, 10);
        }
        frames << image;
    }
    return frames;
}

// Three stacked file cards, the top one with a question mark drawn as strokes.
QImage aboutLogo()
{
    QImage image = canvas(QSize(1086, 696));
    QPainter painter(&image);
    antialiased(painter);
    const QColor cards[] = {Green.lighter(120), Blue.lighter(130), Qt::white};
    for (int card = 0; card < 3; ++card) {
        painter.save();
        // Moves the origin to the middle of the 1086 x 696 picture, so that each card turns about
        // its own centre. The cards are turned by -12, -3 and 6 degrees; without save and restore
        // the turns would add up.
        painter.translate(543, 348);
        painter.rotate(-12 + card * 9);
        painter.setPen(QPen(Blue.darker(120), 10));
        painter.setBrush(cards[card]);
        painter.drawRoundedRect(QRectF(-330, -210, 660, 420), 40, 40);
        // Only the last card drawn, the white one on top, gets content: four lines of writing and
        // a check mark. The fourth line stops at 40 instead of 230, as the mark's circle begins at
        // 170 and covers its height.
        if (card == 2) {
            painter.setPen(QPen(Blue, 16, Qt::SolidLine, Qt::RoundCap));
            for (int line = 0; line < 4; ++line)
                painter.drawLine(QPointF(-240, -110 + line * 60), QPointF(line == 3 ? 40 : 230, -110 + line * 60));
            drawCheckMark(painter, QPointF(240, 130), 70, Green);
        }
        painter.restore();
    }
    return image;
}

QImage closeIcon()
{
    QImage image = canvas(QSize(40, 40));
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(QPen(QColor(0x59, 0x59, 0x59), 4, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(11, 11), QPointF(29, 29));
    painter.drawLine(QPointF(29, 11), QPointF(11, 29));
    return image;
}

// Three linked dots: the usual sign for sharing.
QImage postIcon()
{
    QImage image = canvas(QSize(32, 32));
    QPainter painter(&image);
    antialiased(painter);
    // The first point is the one both lines start from. The dots are drawn after the lines and
    // cover their ends.
    const QPointF points[] = {{8, 16}, {24, 7}, {24, 25}};
    painter.setPen(QPen(Blue, 2.5));
    painter.drawLine(points[0], points[1]);
    painter.drawLine(points[0], points[2]);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Blue);
    for (const QPointF& point : points)
        painter.drawEllipse(point, 5, 5);
    return image;
}

// The statistics page's chart switches: a donut and three bars.
QImage donutIcon()
{
    QImage image = canvas(QSize(25, 25));
    QPainter painter(&image);
    antialiased(painter);
    const QRectF ring(2.5, 2.5, 20, 20);
    painter.setPen(QPen(Green, 6, Qt::SolidLine, Qt::FlatCap));
    // Qt counts angles in sixteenths of a degree from three o'clock, negative ones clockwise.
    // Green starts at the top and covers 250 degrees; red goes on from there, at -160, for the
    // remaining 110. The flat caps keep either colour from running into the other, and the 3 units
    // taken off each side are half the pen, so the stroke ends at the ring's edge.
    painter.drawArc(ring.adjusted(3, 3, -3, -3), 90 * 16, -250 * 16);
    painter.setPen(QPen(QColor(207, 39, 31), 6, Qt::SolidLine, Qt::FlatCap));
    painter.drawArc(ring.adjusted(3, 3, -3, -3), -160 * 16, -110 * 16);
    return image;
}

QImage barIcon()
{
    // Not antialiased: all edges lie on whole pixels and stay sharp. The bars differ in height but
    // all end at y = 22, where the grey base line begins.
    QImage image = canvas(QSize(25, 25));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Green);
    painter.drawRect(QRect(3, 12, 5, 10));
    painter.setBrush(QColor(207, 39, 31));
    painter.drawRect(QRect(10, 6, 5, 16));
    painter.setBrush(Blue);
    painter.drawRect(QRect(17, 9, 5, 13));
    painter.setBrush(Grey);
    painter.drawRect(QRect(1, 22, 23, 2));
    return image;
}

// A round sign with a glyph drawn by lines, so that it looks alike with every font.
QImage roundSign(const QColor& ground, const std::function<void(QPainter&)>& glyph)
{
    QImage image = canvas(QSize(16, 16));
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(ground);
    painter.drawEllipse(QRectF(0.5, 0.5, 15, 15));
    // The glyph starts without a pen and with the ground colour as its brush, so it has to set
    // what it draws with.
    glyph(painter);
    return image;
}

QImage questionMark()
{
    return roundSign(Grey, [](QPainter& painter) {
        painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        QPainterPath hook;
        hook.moveTo(5.5, 6);
        hook.cubicTo(5.5, 2.8, 10.5, 2.8, 10.5, 6);
        hook.cubicTo(10.5, 8, 8, 8, 8, 10);
        painter.drawPath(hook);
        // A point drawn with a round cap becomes a dot as wide as the pen, 1.8.
        painter.drawPoint(QPointF(8, 12.6));
    });
}

QImage warningSign()
{
    QImage image = canvas(QSize(16, 16));
    QPainter painter(&image);
    antialiased(painter);
    // The triangle nearly fills the 16 pixels. The line and the point of the exclamation mark
    // share one pen, so the dot is as wide as the stroke.
    QPainterPath triangle;
    triangle.moveTo(8, 1);
    triangle.lineTo(15.5, 14.5);
    triangle.lineTo(0.5, 14.5);
    triangle.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(230, 160, 20));
    painter.drawPath(triangle);
    painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(8, 5.5), QPointF(8, 9.5));
    painter.drawPoint(QPointF(8, 12.2));
    return image;
}

// Drawn at the size it is shown at, 32 x 32.
QImage refreshIcon()
{
    QImage image = canvas(QSize(32, 32));
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(QPen(Blue, 3.5, Qt::SolidLine, Qt::RoundCap));
    // Runs counter-clockwise for 280 degrees from 60, upper right, which leaves a gap of 80
    // degrees on the right. The arrow head below sits on the start of the arc and must move with
    // it.
    painter.drawArc(QRectF(7, 7, 18, 18), 60 * 16, 280 * 16);
    QPainterPath head;
    head.moveTo(21.5, 3);
    head.lineTo(25, 11.5);
    head.lineTo(16, 11);
    head.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(Blue);
    painter.drawPath(head);
    return image;
}

// The printed stand-in of an audio or video player: a play button, a
// progress bar and, for video, a film strip mark.
QImage playerPreview(bool video)
{
    QImage image = canvas(QSize(282, 21), QColor(0xf2, 0xf2, 0xf2));
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(QPen(Grey, 1));
    painter.setBrush(Qt::NoBrush);
    // A line one pixel wide fills a pixel row only when its middle lies at half a pixel, hence the
    // 0.5.
    painter.drawRoundedRect(QRectF(0.5, 0.5, 281, 20), 3, 3);
    QPainterPath play;
    play.moveTo(8, 5);
    play.lineTo(16, 10.5);
    play.lineTo(8, 16);
    play.closeSubpath();
    painter.fillPath(play, Blue);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xc8, 0xc8, 0xc8));
    // The bar ends at 238 for video and at 258 for audio, short of the film strip at 248 or the
    // loudspeaker at 264.
    painter.drawRoundedRect(QRectF(24, 9, video ? 214 : 234, 3), 1.5, 1.5);
    painter.setBrush(Blue);
    painter.drawEllipse(QPointF(24, 10.5), 4, 4);
    if (video) {
        painter.setBrush(Grey);
        painter.drawRect(QRectF(248, 5, 26, 11));
        // The holes are painted in the picture's ground colour, so they look punched through; the
        // two colours must stay equal.
        painter.setBrush(QColor(0xf2, 0xf2, 0xf2));
        for (int hole = 0; hole < 4; ++hole) {
            painter.drawRect(QRectF(250 + hole * 6, 6, 3, 2));
            painter.drawRect(QRectF(250 + hole * 6, 13, 3, 2));
        }
    } else {
        painter.setBrush(Grey);
        painter.drawRect(QRectF(264, 8, 3, 5));
        QPainterPath cone;
        cone.moveTo(267, 8);
        cone.lineTo(272, 4);
        cone.lineTo(272, 17);
        cone.lineTo(267, 13);
        cone.closeSubpath();
        painter.fillPath(cone, Grey);
    }
    return image;
}

// The corner handle of a resizable picture in the card editor.
QImage resizeHandle()
{
    QImage image = canvas(QSize(10, 10));
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(QPen(Qt::white, 1.5));
    painter.setBrush(QColor(112, 128, 144));
    // The outline reaches 0.75 beyond the circle and so still fits the 10 pixels.
    painter.drawEllipse(QRectF(1, 1, 8, 8));
    return image;
}

// The delete button of a vocabulary card's picture: a cross in a round badge.
QImage deleteBadge()
{
    QImage image = canvas(QSize(21, 21));
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0x59, 0x59, 0x59));
    painter.drawEllipse(QRectF(1, 1, 19, 19));
    painter.setPen(QPen(Qt::white, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(7, 7), QPointF(14, 14));
    painter.drawLine(QPointF(14, 7), QPointF(7, 14));
    return image;
}

// A cloze gap's frame, drawn by its 4 px slices onto a 4 px border: a thin
// rounded line at the outer edge around the ground.
QImage gapFrame(const QColor& colour, const QColor& ground)
{
    // The width of 9 is two slices of 4 and one column between them to stretch. The corner radius
    // of 3 stays within a slice, so stretching does not distort the corners.
    QImage image = canvas(QSize(9, 30));
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(QPen(colour, 1));
    painter.setBrush(ground);
    painter.drawRoundedRect(QRectF(0.5, 0.5, 8, 29), 3, 3);
    return image;
}

// A formula palette icon: the symbol that its snippet typesets, as large as
// fits in 200 x 200 with a margin.
QImage formulaIcon(const QString& symbol)
{
    const QSize size(200, 200);
    QImage image = canvas(size);
    QPainter painter(&image);
    antialiased(painter);
    // Where this font is not installed Qt takes another without an error, and the icons come out
    // with different shapes.
    QFont font(QStringLiteral("DejaVu Serif"));
    font.setPixelSize(140);
    painter.setFont(font);
    // Measured at 140 pixels in an area far larger than any of the symbols, so that the area
    // itself does not limit the result.
    const QRectF natural = painter.boundingRect(QRectF(0, 0, 2000, 2000), Qt::AlignCenter, symbol);
    // Only ever shrinks: the longer side may take 170 of the 200 pixels, 15 less on each side. A
    // symbol 340 wide gets the scale 0.5 and a font of 70 pixels.
    const qreal scale = qMin(1.0, 170.0 / qMax(natural.width(), natural.height()));
    font.setPixelSize(qMax(20, int(140 * scale)));
    painter.setFont(font);
    painter.setPen(QColor(0x33, 0x33, 0x33));
    painter.drawText(QRectF(QPointF(0, 0), size), Qt::AlignCenter, symbol);
    return image;
}

// A row of the table below. The file is a path under assets/latex without its ending and is read
// as Latin-1; the symbol is read as UTF-8.
struct FormulaIcon
{
    const char* file;
    const char* symbol;
};

// File names follow the palette's snippets; the symbols are what they typeset.
const FormulaIcon FormulaIcons[] = {
    {"frac", "a\u2044b"}, {"sup", "x\u1d43"}, {"sub", "x\u2090"}, {"sqrt", "\u207f\u221ax"},
    {"int", "\u222b"}, {"sum", "\u2211"}, {"prod", "\u220f"}, {"lim", "lim"}, {"binom", "(\u207f\u2096)"},
    {"infty", "\u221e"}, {"brackets", "{ }"}, {"operators", "\u00b1\u2248"}, {"logic", "\u2227\u2228"},
    {"set", "\u2208\u222a"}, {"greek", "\u03b1\u03b2"}, {"greek_big", "\u0394\u03a9"},
    {"operators/corresp", "\u2259"}, {"operators/approx", "\u2248"}, {"operators/neq", "\u2260"},
    {"operators/equiv", "\u2261"}, {"operators/propto", "\u221d"}, {"operators/sim", "\u223c"},
    {"operators/geq", "\u2265"}, {"operators/leq", "\u2264"}, {"operators/pm", "\u00b1"},
    {"operators/times", "\u00d7"}, {"operators/cdot", "\u22c5"}, {"operators/circ", "\u2218"},
    {"logic/land", "\u2227"}, {"logic/lor", "\u2228"}, {"logic/oplus", "\u2295"}, {"logic/lnot", "\u00ac"},
    {"logic/exists", "\u2203"}, {"logic/forall", "\u2200"}, {"logic/rarrow", "\u2192"},
    {"logic/rdarrow", "\u21d2"}, {"logic/lrarrow", "\u2194"}, {"logic/lrdarrow", "\u21d4"},
    {"set/in", "\u2208"}, {"set/notin", "\u2209"}, {"set/cap", "\u2229"}, {"set/cup", "\u222a"},
    {"set/subset", "\u2282"}, {"set/subseteq", "\u2286"}, {"set/supset", "\u2283"}, {"set/supseteq", "\u2287"},
    {"set/emptyset", "\u2205"}, {"set/Z", "\u2124"}, {"set/N", "\u2115"}, {"set/Q", "\u211a"},
    {"set/R", "\u211d"}, {"set/C", "\u2102"},
    {"greek/alpha", "\u03b1"}, {"greek/beta", "\u03b2"}, {"greek/gamma", "\u03b3"}, {"greek/delta", "\u03b4"},
    {"greek/epsilon", "\u03f5"}, {"greek/zeta", "\u03b6"}, {"greek/eta", "\u03b7"}, {"greek/theta", "\u03b8"},
    {"greek/iota", "\u03b9"}, {"greek/kappa", "\u03ba"}, {"greek/lambda", "\u03bb"}, {"greek/mu", "\u03bc"},
    {"greek/nu", "\u03bd"}, {"greek/xi", "\u03be"}, {"greek/pi", "\u03c0"}, {"greek/rho", "\u03c1"},
    {"greek/sigma", "\u03c3"}, {"greek/tau", "\u03c4"}, {"greek/upsilon", "\u03c5"}, {"greek/phi", "\u03d5"},
    {"greek/chi", "\u03c7"}, {"greek/psi", "\u03c8"}, {"greek/omega", "\u03c9"},
    {"greek_big/Delta", "\u0394"}, {"greek_big/Gamma", "\u0393"}, {"greek_big/Theta", "\u0398"},
    {"greek_big/Lambda", "\u039b"}, {"greek_big/Xi", "\u039e"}, {"greek_big/Pi", "\u03a0"},
    {"greek_big/Sigma", "\u03a3"}, {"greek_big/Upsilon", "\u03a5"}, {"greek_big/Phi", "\u03a6"},
    {"greek_big/Psi", "\u03a8"}, {"greek_big/Omega", "\u03a9"},
};

bool writeFormulaIcons(const QDir& folder)
{
    // Saving a picture does not create its folder. Each folder named in the table's paths must be
    // listed here, or saving into it fails.
    for (const QString& group : {"operators", "logic", "set", "greek", "greek_big"}) {
        if (!folder.mkpath(QStringLiteral("assets/latex/") + group))
            return false;
    }
    // The first picture that cannot be saved ends the loop; those before it stay in the folder.
    for (const FormulaIcon& icon : FormulaIcons) {
        const QString path = folder.filePath(QStringLiteral("assets/latex/%1.png").arg(QLatin1String(icon.file)));
        if (!formulaIcon(QString::fromUtf8(icon.symbol)).save(path))
            return false;
    }
    return true;
}

// The formula field's clear button: a grey disc with a white cross.
QImage clearIcon()
{
    QImage image = canvas(QSize(16, 16));
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Grey);
    painter.drawEllipse(QRectF(1, 1, 14, 14));
    painter.setPen(QPen(Qt::white, 1.8, Qt::SolidLine, Qt::RoundCap));
    // The cross runs from 5.5 to 10.5 both ways, so its middle is that of the disc, at 8.
    painter.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    painter.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    return image;
}

// The formula field's palette button: a blue sum sign.
QImage formulaFieldIcon()
{
    QImage image = canvas(QSize(16, 16));
    QPainter painter(&image);
    antialiased(painter);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(15);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Blue);
    painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QString(QChar(0x2211)));
    return image;
}

// The card editors' toolbar icons: 16 x 16, dark strokes with blue accents.
const QColor Ink(0x44, 0x44, 0x44);

// The callback gets a smoothed painter with Qt's default pen and brush and runs before this
// returns, so it may refer to the caller's variables.
QImage toolbarIcon(const std::function<void(QPainter&)>& draw)
{
    QImage image = canvas(QSize(16, 16));
    QPainter painter(&image);
    antialiased(painter);
    draw(painter);
    return image;
}

QPen inkPen(const QColor& colour = Ink, qreal width = 1.5)
{
    return QPen(colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

QImage letterIcon(const QString& letter, bool bold, bool italic, bool underline)
{
    return toolbarIcon([=](QPainter& painter) {
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPixelSize(13);
        font.setBold(bold);
        font.setItalic(italic);
        painter.setFont(font);
        painter.setPen(Ink);
        // The area ends at 14 and starts above the picture, which lifts the letter by 1.5 pixels
        // and leaves the bottom row to the underline.
        painter.drawText(QRectF(0, -1, 16, 15), Qt::AlignCenter, letter);
        if (underline) {
            painter.setPen(inkPen(Blue, 1.4));
            painter.drawLine(QPointF(4, 14.5), QPointF(12, 14.5));
        }
    });
}

// A curved arrow turning left (undo) or right (redo).
QImage turnIcon(bool right)
{
    return toolbarIcon([right](QPainter& painter) {
        if (right) {
            // Mirrors the drawing, so that x becomes 16 - x and the head's tip moves from 1.5 to
            // 14.5. The shift has to come before the scaling, or the result would fall outside the
            // picture.
            painter.translate(16, 0);
            painter.scale(-1, 1);
        }
        QPainterPath path(QPointF(12.5, 12));
        path.cubicTo(QPointF(13.5, 6), QPointF(8, 4), QPointF(3.5, 6.5));
        painter.setPen(inkPen(Blue, 1.8));
        painter.drawPath(path);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Blue);
        painter.drawPolygon(QPolygonF({QPointF(1.5, 3.5), QPointF(6.5, 4.5), QPointF(3.5, 9.5)}));
    });
}

// Four lines, the short ones placed as the alignment puts them.
QImage alignIcon(Qt::Alignment alignment)
{
    return toolbarIcon([alignment](QPainter& painter) {
        painter.setPen(inkPen());
        for (int line = 0; line < 4; ++line) {
            const qreal length = line % 2 ? 8 : 12;
            qreal left = 2;
            if (alignment & Qt::AlignHCenter)
                left = 8 - length / 2;
            else if (alignment & Qt::AlignRight)
                left = 14 - length;
            const qreal y = 3 + line * 3.3;
            painter.drawLine(QPointF(left, y), QPointF(left + length, y));
        }
    });
}

// Three items behind numbers or dots.
QImage listIcon(bool numbered)
{
    return toolbarIcon([numbered](QPainter& painter) {
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(5);
        font.setBold(true);
        painter.setFont(font);
        for (int line = 0; line < 3; ++line) {
            const qreal y = 3.5 + line * 4.5;
            painter.setPen(Qt::NoPen);
            painter.setBrush(Blue);
            if (numbered) {
                // Text needs a pen, while the dots are drawn with the brush alone.
                painter.setPen(Blue);
                painter.drawText(QRectF(0, y - 3, 5, 6), Qt::AlignCenter, QString::number(line + 1));
            } else {
                painter.drawEllipse(QPointF(2.5, y), 1.5, 1.5);
            }
            // Set again for every item, because the number or dot before it has replaced the pen.
            painter.setPen(inkPen());
            painter.drawLine(QPointF(6.5, y), QPointF(14.5, y));
        }
    });
}

// Lines beside a triangle pointing the way the text moves.
QImage indentIcon(bool more)
{
    return toolbarIcon([more](QPainter& painter) {
        painter.setPen(inkPen());
        painter.drawLine(QPointF(2, 2.5), QPointF(14, 2.5));
        painter.drawLine(QPointF(7.5, 6.5), QPointF(14, 6.5));
        painter.drawLine(QPointF(7.5, 10), QPointF(14, 10));
        painter.drawLine(QPointF(2, 14), QPointF(14, 14));
        // The triangle's point lies at y = 8.25, halfway between the two short lines at 6.5 and 10
        // that make room for it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Blue);
        if (more)
            painter.drawPolygon(QPolygonF({QPointF(1.5, 5), QPointF(5.5, 8.25), QPointF(1.5, 11.5)}));
        else
            painter.drawPolygon(QPolygonF({QPointF(5.5, 5), QPointF(1.5, 8.25), QPointF(5.5, 11.5)}));
    });
}

// A card with an arrow to the previous or the next one.
QImage pagingIcon(bool next)
{
    return toolbarIcon([next](QPainter& painter) {
        if (!next) {
            // The drawing below shows the next card; for the previous one it is mirrored by
            // turning x into 16 - x.
            painter.translate(16, 0);
            painter.scale(-1, 1);
        }
        painter.setPen(inkPen(Ink, 1.2));
        painter.setBrush(Qt::white);
        painter.drawRoundedRect(QRectF(1.5, 3.5, 8, 10), 1.5, 1.5);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Blue);
        painter.drawPolygon(QPolygonF({QPointF(9.5, 4), QPointF(15, 8.5), QPointF(9.5, 13)}));
    });
}

// A dashed box with a blinking-cursor bar: a gap to fill in.
QImage clozeIcon()
{
    return toolbarIcon([](QPainter& painter) {
        QPen dashed = inkPen(Blue, 1.2);
        // Dash lengths count in pen widths, so a wider pen also stretches the pattern.
        dashed.setStyle(Qt::DashLine);
        painter.setPen(dashed);
        painter.drawRoundedRect(QRectF(1.5, 4.5, 13, 7), 1.5, 1.5);
        painter.setPen(inkPen(Ink, 1.3));
        painter.drawLine(QPointF(5, 6.5), QPointF(5, 9.5));
    });
}

// A word with a marker stroke under it.
QImage vocabularyMarkIcon()
{
    return toolbarIcon([](QPainter& painter) {
        // The marker stroke goes first, so that the word lies on top of it.
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xf2, 0xd0, 0x3b));
        painter.drawRect(QRectF(1, 8, 14, 6));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(11);
        font.setBold(true);
        painter.setFont(font);
        painter.setPen(Ink);
        painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QStringLiteral("Ab"));
    });
}

// A landscape picture with a plus.
QImage addPictureIcon()
{
    return toolbarIcon([](QPainter& painter) {
        painter.setPen(inkPen(Ink, 1.2));
        painter.setBrush(Qt::white);
        painter.drawRect(QRectF(1.5, 3.5, 11, 9));
        painter.setPen(Qt::NoPen);
        painter.setBrush(Green);
        painter.drawPolygon(QPolygonF({QPointF(2, 12), QPointF(6, 7), QPointF(9, 10), QPointF(10.5, 8.5), QPointF(12, 12)}));
        painter.setBrush(QColor(0xf2, 0xb0, 0x3b));
        painter.drawEllipse(QPointF(9.5, 6), 1.3, 1.3);
        // The plus comes last: it overlaps the picture's lower right corner and has to stay in
        // front.
        painter.setPen(inkPen(Blue, 1.8));
        painter.drawLine(QPointF(13, 9.5), QPointF(13, 15));
        painter.drawLine(QPointF(10.25, 12.25), QPointF(15.75, 12.25));
    });
}

// Two chain links.
QImage linkIcon()
{
    return toolbarIcon([](QPainter& painter) {
        painter.setPen(inkPen(Blue, 1.7));
        painter.setBrush(Qt::NoBrush);
        // The origin moves to the middle before the turn, so both links can be laid out along one
        // level line and then rise to the upper right together. They overlap by one unit at the
        // centre.
        painter.translate(8, 8);
        painter.rotate(-45);
        painter.drawRoundedRect(QRectF(-7.5, -2.5, 8, 5), 2.5, 2.5);
        painter.drawRoundedRect(QRectF(-0.5, -2.5, 8, 5), 2.5, 2.5);
    });
}

// The special characters: an omega.
QImage specialCharactersIcon()
{
    return toolbarIcon([](QPainter& painter) {
        QFont font(QStringLiteral("DejaVu Serif"));
        font.setPixelSize(14);
        painter.setFont(font);
        painter.setPen(Ink);
        painter.drawText(QRectF(0, 0, 16, 16), Qt::AlignCenter, QString(QChar(0x03A9)));
    });
}

// All the pictures are drawn before the first is saved. The folder assets/toolbar must exist
// already, which main sees to; the link icon goes into the output folder itself.
bool writeToolbarIcons(const QDir& folder)
{
    const QList<QPair<QString, QImage>> icons = {
        {QStringLiteral("undo"), turnIcon(false)},
        {QStringLiteral("redo"), turnIcon(true)},
        {QStringLiteral("bold"), letterIcon(QStringLiteral("B"), true, false, false)},
        {QStringLiteral("italic"), letterIcon(QStringLiteral("I"), false, true, false)},
        {QStringLiteral("underlined"), letterIcon(QStringLiteral("U"), false, false, true)},
        {QStringLiteral("icon-Luckentext"), clozeIcon()},
        {QStringLiteral("icon-mark-vocab"), vocabularyMarkIcon()},
        {QStringLiteral("add picture"), addPictureIcon()},
        {QStringLiteral("align left"), alignIcon(Qt::AlignLeft)},
        {QStringLiteral("align center"), alignIcon(Qt::AlignHCenter)},
        {QStringLiteral("align right"), alignIcon(Qt::AlignRight)},
        {QStringLiteral("ordered list"), listIcon(true)},
        {QStringLiteral("bullets"), listIcon(false)},
        {QStringLiteral("indent right"), indentIcon(true)},
        {QStringLiteral("indent left"), indentIcon(false)},
        {QStringLiteral("previous_card"), pagingIcon(false)},
        {QStringLiteral("next_card"), pagingIcon(true)},
        {QStringLiteral("ohm"), specialCharactersIcon()}};
    for (const auto& icon : icons) {
        if (!icon.second.save(folder.filePath(QStringLiteral("assets/toolbar/%1.png").arg(icon.first))))
            return false;
    }
    return linkIcon().save(folder.filePath(QStringLiteral("link_icon.png")));
}

// The card edit view's expand and minimise buttons: corner marks pointing
// outwards or inwards.
QImage expandIcon(bool outwards)
{
    QImage image = canvas(QSize(20, 20));
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(QPen(Grey, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Outwards the marks sit in the corners with arms along the edges;
    // inwards they sit near the centre with arms pointing away from it.
    const qreal offset = outwards ? 7 : 3;
    // The arm's sign works along the corner's own direction. Outwards, the upper left mark has its
    // corner at 3, 3 and arms to 8; inwards, the corner is at 7, 7 and the arms reach out to 2.
    const qreal arm = outwards ? -5 : 5;
    for (const QPointF& sign : {QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)}) {
        const QPointF corner(10 + sign.x() * offset, 10 + sign.y() * offset);
        // Runs from one arm's end through the corner to the other, so that the pen's round join
        // shapes the corner.
        painter.drawPolyline(QPolygonF({QPointF(corner.x() + sign.x() * arm, corner.y()), corner,
                                        QPointF(corner.x(), corner.y() + sign.y() * arm)}));
    }
    return image;
}

// A toolbar letter icon of the card edit view, such as "Aa" for match case.
QImage letterIcon(const QString& letters, int pixelSize)
{
    QImage image = canvas(QSize(20, 20));
    QPainter painter(&image);
    antialiased(painter);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(pixelSize);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Grey);
    painter.drawText(QRectF(0, 0, 20, 20), Qt::AlignCenter, letters);
    return image;
}

// Offered answers: three small answer tiles.
QImage tilesIcon()
{
    QImage image = canvas(QSize(20, 20));
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(QPen(Grey, 1.2));
    painter.setBrush(Qt::NoBrush);
    // Two tiles of 8 above and one of 9 below, centred on the picture's middle at 10.
    painter.drawRoundedRect(QRectF(1.5, 3.5, 8, 5), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(10.5, 3.5, 8, 5), 1.5, 1.5);
    painter.drawRoundedRect(QRectF(5.5, 11.5, 9, 5), 1.5, 1.5);
    return image;
}

// The add-alternative button: a plus in a green disc.
QImage addIcon()
{
    QImage image = canvas(QSize(25, 25));
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Green);
    painter.drawEllipse(QRectF(1.5, 1.5, 22, 22));
    painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap));
    // Both strokes cross at 12.5, the centre of the disc.
    painter.drawLine(QPointF(12.5, 7), QPointF(12.5, 18));
    painter.drawLine(QPointF(7, 12.5), QPointF(18, 12.5));
    return image;
}

// The delete action of a wrong alternative: a small grey cross.
QImage deleteIcon()
{
    QImage image = canvas(QSize(16, 16));
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(QPen(Grey, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(4, 4), QPointF(12, 12));
    painter.drawLine(QPointF(12, 4), QPointF(4, 12));
    return image;
}

// The card edit view's video and audio import buttons: a film frame or a
// note beside a plus.
QImage mediaImportIcon(bool video)
{
    QImage image = canvas(QSize(42, 21));
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(QPen(Grey, 1.6));
    painter.setBrush(Qt::NoBrush);
    if (video) {
        painter.drawRoundedRect(QRectF(3, 4, 22, 13), 2, 2);
        QPainterPath play;
        play.moveTo(11, 7.5);
        play.lineTo(18, 10.5);
        play.lineTo(11, 13.5);
        play.closeSubpath();
        painter.fillPath(play, Grey);
    } else {
        // The note heads are filled; the line below runs up one stem, along the beam and down the
        // other in a single stroke.
        painter.setBrush(Grey);
        painter.drawEllipse(QRectF(6, 12, 6, 5));
        painter.drawEllipse(QRectF(16, 10, 6, 5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPolyline(QPolygonF({QPointF(11.5, 14), QPointF(11.5, 4), QPointF(21.5, 2.5), QPointF(21.5, 12)}));
    }
    // The plus is the same for both kinds, so the two buttons match beside their different signs.
    painter.setPen(QPen(Blue, 2, Qt::SolidLine, Qt::RoundCap));
    painter.drawLine(QPointF(34, 6), QPointF(34, 15));
    painter.drawLine(QPointF(29.5, 10.5), QPointF(38.5, 10.5));
    return image;
}

// Only assets/cardedit is created here; assets/toolbar and assets/icons must exist by now. The
// chain stops at the first failure, and the pictures after it are neither drawn nor saved.
bool writeCardEditViewIcons(const QDir& folder)
{
    const auto save = [&folder](const QImage& image, const char* path) {
        return image.save(folder.filePath(QLatin1String(path)));
    };
    return folder.mkpath(QStringLiteral("assets/cardedit")) && save(expandIcon(true), "assets/toolbar/vergroesssern_oH.png")
           && save(expandIcon(false), "assets/toolbar/minimieren_oH.png")
           && save(letterIcon(QStringLiteral("Aa"), 11), "assets/toolbar/icon-grosskleinschreibung.png")
           && save(tilesIcon(), "assets/toolbar/icon-Antwort vorgeben.png")
           && save(addIcon(), "assets/icons/hinzufuegen-25x25.png") && save(deleteIcon(), "assets/icons/delete.png")
           && save(mediaImportIcon(true), "assets/cardedit/video_category.png")
           && save(mediaImportIcon(false), "assets/cardedit/audio_category.png");
}

// The file player's controls, 24 pixels high, in the player's blue.
const QColor PlayerBlue(0x68, 0x92, 0xc0);
const QSize PlayerButtonSize(24, 24);

// Unlike in toolbarIcon, the glyph starts without a pen and with the player's blue as brush, so
// filled shapes need no setting up.
QImage playerButton(const std::function<void(QPainter&)>& glyph)
{
    QImage image = canvas(PlayerButtonSize);
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PlayerBlue);
    glyph(painter);
    return image;
}

QImage playGlyph()
{
    return playerButton([](QPainter& painter) {
        painter.drawPolygon(QPolygonF({QPointF(7, 5), QPointF(19, 12), QPointF(7, 19)}));
    });
}

QImage pauseGlyph()
{
    return playerButton([](QPainter& painter) {
        // The two bars, from 6.5 to 10.5 and from 13.5 to 17.5, lie evenly about the middle at 12.
        painter.drawRoundedRect(QRectF(6.5, 5, 4, 14), 1, 1);
        painter.drawRoundedRect(QRectF(13.5, 5, 4, 14), 1, 1);
    });
}

QImage stopGlyph()
{
    return playerButton([](QPainter& painter) { painter.drawRoundedRect(QRectF(6.5, 6.5, 11, 11), 1.5, 1.5); });
}

// A loudspeaker with 0 to 3 sound waves; without waves it is crossed out.
QImage speakerGlyph(int waves)
{
    return playerButton([waves](QPainter& painter) {
        painter.drawPolygon(QPolygonF({QPointF(3, 9), QPointF(7, 9), QPointF(12, 4.5), QPointF(12, 19.5),
                                       QPointF(7, 15), QPointF(3, 15)}));
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(PlayerBlue, 1.6, Qt::SolidLine, Qt::RoundCap));
        // With 0 waves only the cross is drawn, since the loop below then has no round.
        if (waves == 0) {
            painter.drawLine(QPointF(15, 9), QPointF(21, 15));
            painter.drawLine(QPointF(21, 9), QPointF(15, 15));
        }
        for (int wave = 1; wave <= waves; ++wave) {
            // Gives the radii 5.5, 8.5 and 11.5 around the picture's centre. Each arc covers the
            // 90 degrees facing right, away from the loudspeaker.
            const qreal radius = 2.5 + 3 * wave;
            painter.drawArc(QRectF(12 - radius, 12 - radius, 2 * radius, 2 * radius), -45 * 16, 90 * 16);
        }
    });
}

// The medium's kind beside the player's title, 42 x 21.
QImage categoryIcon(bool video)
{
    QImage image = canvas(QSize(42, 21));
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PlayerBlue);
    if (video) {
        painter.drawRoundedRect(QRectF(9, 5, 17, 11), 2, 2);
        painter.drawPolygon(QPolygonF({QPointF(27, 10.5), QPointF(33, 6), QPointF(33, 15)}));
        return image;
    }
    // Two joined notes.
    painter.drawEllipse(QRectF(12, 13, 6, 4.5));
    painter.drawEllipse(QRectF(23, 11, 6, 4.5));
    painter.drawRect(QRectF(16.6, 4, 1.4, 11));
    painter.drawRect(QRectF(27.6, 2, 1.4, 11));
    // The beam joins the tops of both stems and rises by 2 to the right, as the right note sits 2
    // higher than the left.
    painter.drawPolygon(QPolygonF({QPointF(16.6, 4), QPointF(29, 2), QPointF(29, 4.5), QPointF(16.6, 6.5)}));
    return image;
}

// The folder media must exist before the call. Mute is the loudspeaker without waves, while
// VolumeSilent has one, so the two can be told apart.
bool writePlayerIcons(const QDir& folder)
{
    const QList<QPair<QString, QImage>> icons{
        {QStringLiteral("AudioCategory"), categoryIcon(false)}, {QStringLiteral("VideoCategory"), categoryIcon(true)},
        {QStringLiteral("ButtonPlay"), playGlyph()},           {QStringLiteral("ButtonPause"), pauseGlyph()},
        {QStringLiteral("ButtonStop"), stopGlyph()},           {QStringLiteral("Mute"), speakerGlyph(0)},
        {QStringLiteral("VolumeSilent"), speakerGlyph(1)},     {QStringLiteral("VolumeMedium"), speakerGlyph(2)},
        {QStringLiteral("VolumeLoud"), speakerGlyph(3)}};
    for (const auto& icon : icons) {
        if (!icon.second.save(folder.filePath(QStringLiteral("media/%1.png").arg(icon.first))))
            return false;
    }
    return true;
}
// Replaces an existing file. A missing folder or a write that takes fewer bytes than given makes
// it false.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(data) == data.size();
}

} // namespace

// The explanation button of a multiple-choice option: a speech bubble with a
// chevron, pointing right while closed and down, in blue, while open.
QImage explanationIcon(bool open)
{
    QImage image = canvas(QSize(28, 32));
    QPainter painter(&image);
    antialiased(painter);
    const QColor colour = open ? QColor(0x68, 0x92, 0xc0) : QColor(0x9a, 0x98, 0x96);
    QPainterPath bubble;
    bubble.addRoundedRect(QRectF(2, 5, 24, 18), 5, 5);
    QPainterPath tail;
    // The tail starts at y = 22, inside the bubble that ends at 23, so that uniting the two leaves
    // no gap.
    tail.moveTo(7, 22);
    tail.lineTo(7, 28);
    tail.lineTo(13, 22);
    tail.closeSubpath();
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    painter.drawPath(bubble.united(tail));
    painter.setPen(QPen(Qt::white, 2.4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    QPolygonF chevron;
    if (open)
        chevron << QPointF(9, 11.5) << QPointF(14, 16.5) << QPointF(19, 11.5);
    else
        chevron << QPointF(11.5, 9) << QPointF(16.5, 14) << QPointF(11.5, 19);
    painter.drawPolyline(chevron);
    return image;
}

// The video player's options button: a gear of eight teeth, white for the
// dark title bar of the lesson page.
QImage gearIcon(const QColor& colour)
{
    QImage image = canvas(QSize(50, 50));
    QPainter painter(&image);
    antialiased(painter);
    const QPointF centre(25, 25);
    QPainterPath gear;
    for (int tooth = 0; tooth < 8; ++tooth) {
        QTransform turn;
        // The tooth is laid out around the origin: it is turned there first and then moved to the
        // centre. With the two calls swapped, the teeth would circle the picture's corner instead.
        turn.translate(centre.x(), centre.y());
        turn.rotate(tooth * 45.0);
        gear.addPath(turn.map([] {
            QPainterPath bar;
            // A tooth reaches from 10 to 22 units off the centre; its inner part disappears under
            // the disc of radius 15, which ties the eight together.
            bar.addRoundedRect(QRectF(-5, -22, 10, 12), 2, 2);
            return bar;
        }()));
    }
    gear.addEllipse(centre, 15, 15);
    // Teeth and disc overlap, and under the default rule those areas would be left open.
    gear.setFillRule(Qt::WindingFill);
    QPainterPath hole;
    hole.addEllipse(centre, 6, 6);
    // The hole is cut out after the merging; added to the gear's path, it would be filled like the
    // rest.
    painter.fillPath(gear.simplified().subtracted(hole), colour);
    return image;
}

// Full screen on and off: four corner brackets pointing out, or in.
QImage screenModeIcon(bool enter)
{
    QImage image = canvas(QSize(20, 20));
    QPainter painter(&image);
    antialiased(painter);
    painter.setPen(QPen(QColor(0x4c, 0x4c, 0x4c), 2, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // The bracket's corner lies at near and its arms end at far. Entering full screen has the
    // corners outside, at 3; leaving has them inside, at 8, with the arms reaching outwards.
    const qreal near = enter ? 3 : 8;
    const qreal far = enter ? 8 : 3;
    for (int corner = 0; corner < 4; ++corner) {
        // The two bits of the corner number choose the side: bit 0 mirrors left to right and bit 1
        // top to bottom.
        const qreal sx = (corner & 1) ? -1 : 1;
        const qreal sy = (corner & 2) ? -1 : 1;
        // Mirrors a point of the upper left bracket about the centre at 10: with sx = -1, x = 3
        // becomes 17.
        const auto at = [sx, sy](qreal x, qreal y) { return QPointF(10 + sx * (x - 10), 10 + sy * (y - 10)); };
        QPainterPath bracket;
        bracket.moveTo(at(near, far));
        bracket.lineTo(at(near, near));
        bracket.lineTo(at(far, near));
        painter.drawPath(bracket);
    }
    return image;
}

int main(int argc, char* argv[])
{
    // Must be set before the application object, which loads the platform plugin. It lets the tool
    // run without a display, and it overrides what the environment says.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Needed although no window opens: drawing text asks for fonts, which exist only with a
    // QGuiApplication.
    QGuiApplication application(argc, argv);
    // Counted after the application is built, since Qt takes the options meant for itself out of
    // argc and argv.
    if (argc != 2) {
        qWarning("usage: kvimagegen <output folder>");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    // From here on each step runs only while all before it succeeded: the && skips the drawing and
    // saving after the first failure. The folders come first because saving does not create them.
    bool written = folder.mkpath(QStringLiteral("tmp_icons")) && folder.mkpath(QStringLiteral("assets/dialog"))
                   && folder.mkpath(QStringLiteral("assets/icons")) && folder.mkpath(QStringLiteral("sync"))
                   && folder.mkpath(QStringLiteral("assets/statistics"))
                   && folder.mkpath(QStringLiteral("assets/quotastatisticview"))
                   && folder.mkpath(QStringLiteral("audiovideo"))
                   && folder.mkpath(QStringLiteral("assets/editor/border-image"));
    // Twelve frames of 0.08 s make one turn in just under a second; the sync animations, with 0.1
    // s each, take 1.2 s.
    written = written && writeFile(folder.filePath(QStringLiteral("tmp_icons/loading_4.gif")), gif(spinnerFrames(), 8));
    written = written && writeFile(folder.filePath(QStringLiteral("sync/sync_download.gif")), gif(syncFrames(true), 10));
    written = written && writeFile(folder.filePath(QStringLiteral("sync/sync_upload.gif")), gif(syncFrames(false), 10));
    written = written && syncFinished().save(folder.filePath(QStringLiteral("sync/sync_finished.png")));
    // Drawn once and used for three files. Its 1086 x 696 pixels are six times 181 x 116 both
    // ways, so keeping the ratio costs the smaller pictures no pixel.
    const QImage logo = aboutLogo();
    written = written && logo.save(folder.filePath(QStringLiteral("assets/AboutDialog.png")));
    // The logo is shown at 181 x 116; pictures of that size and twice it spare
    // the start decoding the large one.
    for (const int ratio : {1, 2})
        written = written
                  && logo.scaled(QSize(181, 116) * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation)
                         .save(folder.filePath(QStringLiteral("assets/AboutDialog-%1x.png").arg(ratio)));
    written = written && closeIcon().save(folder.filePath(QStringLiteral("assets/dialog/close2.png")));
    written = written && postIcon().save(folder.filePath(QStringLiteral("assets/icons/post.png")));
    written = written && donutIcon().save(folder.filePath(QStringLiteral("assets/statistics/Torte.png")));
    written = written && barIcon().save(folder.filePath(QStringLiteral("assets/statistics/Balkendiagramm.png")));
    written = written
              && questionMark().save(folder.filePath(QStringLiteral("assets/quotastatisticview/fragezeichen.png")));
    written = written && refreshIcon().save(folder.filePath(QStringLiteral("assets/icons/refresh_16.png")));
    written = written && warningSign().save(folder.filePath(QStringLiteral("assets/icons/warning_16.png")));
    written = written && playerPreview(false).save(folder.filePath(QStringLiteral("audiovideo/Audioplayer_Vorschau.png")));
    written = written && playerPreview(true).save(folder.filePath(QStringLiteral("audiovideo/Videoplayer_Vorschau.png")));
    written = written && resizeHandle().save(folder.filePath(QStringLiteral("assets/editor/dot1.png")));
    written = written && deleteBadge().save(folder.filePath(QStringLiteral("assets/editor/close.png")));
    const QColor right(0x79, 0xae, 0x09);
    const QColor wrong(207, 39, 31);
    // The placeholder takes the state and the fill together, so the loop below writes
    // inputRightEmpty, inputWrongEmpty, inputRightNotEmpty and inputWrongNotEmpty.
    const QString frame = QStringLiteral("assets/editor/border-image/input%1.png");
    // An empty checked gap shows a tinted ground.
    for (bool empty : {true, false}) {
        const QString fill = empty ? QStringLiteral("Empty") : QStringLiteral("NotEmpty");
        // The tint keeps 15 percent of the frame's colour: the red of a wrong gap, 207, becomes
        // about 248.
        const auto ground = [empty](const QColor& colour) { return empty ? blend(colour, Qt::white, 0.85) : QColor(Qt::white); };
        written = written && gapFrame(right, ground(right)).save(folder.filePath(frame.arg(QStringLiteral("Right") + fill)));
        written = written && gapFrame(wrong, ground(wrong)).save(folder.filePath(frame.arg(QStringLiteral("Wrong") + fill)));
    }
    // The neutral frame has a single form, without a split into empty and filled.
    written = written
              && gapFrame(QColor(192, 188, 188), QColor(0xf7, 0xf7, 0xf5))
                     .save(folder.filePath(frame.arg(QStringLiteral("Neutral"))));
    // The toolbar folder made here also serves the steps that follow, up to the card edit view's
    // icons; writeFormulaIcons makes its own folders.
    written = written && folder.mkpath(QStringLiteral("assets/toolbar")) && writeFormulaIcons(folder);
    written = written && clearIcon().save(folder.filePath(QStringLiteral("assets/toolbar/clear.png")));
    written = written && formulaFieldIcon().save(folder.filePath(QStringLiteral("assets/toolbar/formula.png")));
    written = written && writeToolbarIcons(folder);
    written = written && writeCardEditViewIcons(folder);
    written = written && folder.mkpath(QStringLiteral("assets/multiplechoice"))
              && explanationIcon(false).save(folder.filePath(QStringLiteral("assets/multiplechoice/closedExplanation.png")))
              && explanationIcon(true).save(folder.filePath(QStringLiteral("assets/multiplechoice/openExplanation.png")));
    // The gear and the screen mode icons below go into this folder too, so it has to be made
    // before them.
    written = written && folder.mkpath(QStringLiteral("media")) && writePlayerIcons(folder);
    written = written && gearIcon(Qt::white).save(folder.filePath(QStringLiteral("media/gear_white.png")));
    written = written && screenModeIcon(true).save(folder.filePath(QStringLiteral("media/maximize.png")));
    written = written && screenModeIcon(false).save(folder.filePath(QStringLiteral("media/minimize.png")));
    if (!written) {
        // Names only the output folder, not the step that failed; files written before that step
        // stay behind.
        qWarning("kvimagegen: could not write into %s", argv[1]);
        return 1;
    }
    return 0;
}
