/*
 * Paints single tree rows and table cells with the two delegates into images in memory and judges
 * them by their pixels, so no window is needed. init() builds a category with four lessons, one
 * with cards, a video, an e-book and an empty one, and sets a tree model and a card model on top.
 * The paint helpers fill the background, call the delegate and return the image; the tests then
 * compare two images, look for near-white pixels or measure the painted area. Tree rows are
 * painted at one image pixel per logical pixel, card cells at the ratio of the screen.
 */
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QScreen>
#include <QTest>

#include "KVCategory.h"
#include "KVCategoryLessonModel.h"
#include "KVFileCard.h"
#include "KVFileCardsTableModel.h"
#include "KVFilecardUserdata.h"
#include "KVLesson.h"
#include "KVMyLessonsGuiState.h"
#include "KVTableviewFilecardsDelegate.h"
#include "KVTestMain.h"
#include "KVTreeItemDelegate.h"

// Runs twice: as it is, and with QT_SCALE_FACTOR=2 for a screen of ratio 2.
class TestKVLessonDelegates : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void countOnlyWithTheFlag();
    void selectedRowIsFilledAndCountWhite();
    void mediaIconPosition_data();
    void mediaIconPosition();
    void starSizeFollowsScreenRatio();
    void openMarkerIsWhiteForCurrentCard();

private:
    QImage paintTreeRow(bool showCount, KVLesson* lesson, QStyle::State state = QStyle::State_Enabled);
    QImage paintCardCell(int row, int column, const QColor& background);
    static QRect opaqueBounds(const QImage& image);
    static bool hasNearWhitePixel(const QImage& image, const QRect& area);

    KVCategory* m_pCategory = nullptr;
    KVCategoryLessonModel* m_pTreeModel = nullptr;
    KVFileCardsTableModel* m_pCardModel = nullptr;
    KVLesson* m_pCards = nullptr;
    KVLesson* m_pVideo = nullptr;
    KVLesson* m_pEbook = nullptr;
    KVLesson* m_pEmpty = nullptr;
};

void TestKVLessonDelegates::init()
{
    m_pCategory = new KVCategory;
    m_pCards = m_pCategory->createLesson(QStringLiteral("Alpha"));
    m_pCards->setFilecardCount(12);
    m_pVideo = m_pCategory->createLesson(QStringLiteral("Film"));
    m_pVideo->setMultimediaLesson(true);
    m_pVideo->setMultimediaType(KVConnection::KVMediaTypeVideo);
    m_pEbook = m_pCategory->createLesson(QStringLiteral("Buch"));
    m_pEbook->setMultimediaLesson(true);
    m_pEbook->setMultimediaType(KVConnection::KVMediaTypeEpub);
    m_pEmpty = m_pCategory->createLesson(QStringLiteral("Leer"));
    int id = 0;
    // The lessons are not stored in a database here, so they get distinct ids by hand, 1 to 4.
    for (KVLesson* lesson : {m_pCards, m_pVideo, m_pEbook, m_pEmpty})
        lesson->setID(++id);
    m_pTreeModel = new KVCategoryLessonModel;
    m_pTreeModel->fill(m_pCategory, false);
    for (int i = 0; i < 2; ++i)
        m_pCards->createFileCard(QString(), QStringLiteral("q"), QStringLiteral("a"), QString(), -1);
    m_pCards->getFileCards().at(0)->getFilecardUserdata()->setFavourite(true);
    // Set again after two cards were created, so that the number to paint is 12 whatever creating
    // cards does to the count.
    m_pCards->setFilecardCount(12);
    m_pCardModel = new KVFileCardsTableModel;
    m_pCardModel->fillWithLesson(m_pCards);
    // The current card decides how the open marker looks, so a card left in this singleton would
    // change the result of another test.
    KVMyLessonsGuiState::getInstance()->reset();
    KVMyLessonsGuiState::getInstance()->setCurrentEditMode(KVMainviewNamespace::AllFilecards);
}

void TestKVLessonDelegates::cleanup()
{
    // Comes before the deletions because the state may still point to a card of m_pCards, as it
    // does after openMarkerIsWhiteForCurrentCard().
    KVMyLessonsGuiState::getInstance()->reset();
    delete m_pCardModel;
    delete m_pTreeModel;
    delete m_pCategory;
}

QImage TestKVLessonDelegates::paintTreeRow(bool showCount, KVLesson* lesson, QStyle::State state)
{
    QModelIndex index;
    m_pTreeModel->findLessonIndex(index, lesson);
    // The image keeps a ratio of 1 even on a scaled screen, so positions in the tests are plain
    // pixel positions in the row.
    QImage image(300, 22, QImage::Format_ARGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = image.rect();
    option.state = state;
    KVTreeItemDelegate(showCount).paint(&painter, option, index);
    return image;
}

QImage TestKVLessonDelegates::paintCardCell(int row, int column, const QColor& background)
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    // At ratio 2 the image has 120 x 60 pixels but still measures 60 x 30 for the painter. Callers
    // that read pixels must multiply logical positions by the ratio.
    QImage image(QSize(60, 30) * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(background);
    QPainter painter(&image);
    QStyleOptionViewItem option;
    option.rect = QRect(0, 0, 60, 30);
    option.state = QStyle::State_Enabled;
    KVTableviewFilecardsDelegate delegate(*m_pCardModel, nullptr);
    delegate.paint(&painter, option, m_pCardModel->index(row, column));
    return image;
}

QRect TestKVLessonDelegates::opaqueBounds(const QImage& image)
{
    // Starts as a null rectangle, which uniting with the first painted pixel turns into that
    // pixel. An image with nothing painted returns it unchanged. The background must be
    // transparent, or the whole image counts; the result is in image pixels.
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (qAlpha(image.pixel(x, y)) > 0)
                bounds |= QRect(x, y, 1, 1);
        }
    }
    return bounds;
}

bool TestKVLessonDelegates::hasNearWhitePixel(const QImage& image, const QRect& area)
{
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            // The margin below 255 admits glyph edges that are blended with the background. All
            // three channels must pass, so a bright but coloured pixel does not count.
            if (pixel.red() > 235 && pixel.green() > 235 && pixel.blue() > 235)
                return true;
        }
    }
    return false;
}

void TestKVLessonDelegates::countOnlyWithTheFlag()
{
    const QImage withCount = paintTreeRow(true, m_pCards);
    const QImage withoutCount = paintTreeRow(false, m_pCards);
    // The title starts 2 pixels in, and "Alpha " with its space reaches to where the count begins.
    // Taking off 1 puts the column at the border into the second comparison, where differences are
    // expected. The painter is only made to learn the font; it draws nothing.
    const int textEnd = 2 + QFontMetrics(QPainter(&const_cast<QImage&>(withCount)).font()).horizontalAdvance("Alpha ") - 1;
    QCOMPARE(withCount.copy(0, 0, textEnd, 22), withoutCount.copy(0, 0, textEnd, 22));
    QVERIFY(withCount.copy(textEnd, 0, 300 - textEnd, 22) != withoutCount.copy(textEnd, 0, 300 - textEnd, 22));
    // A lesson without cards shows no count even with the flag, so both rows must be identical.
    QCOMPARE(paintTreeRow(true, m_pEmpty), paintTreeRow(false, m_pEmpty));
}

void TestKVLessonDelegates::selectedRowIsFilledAndCountWhite()
{
    const QImage selected = paintTreeRow(true, m_pCards, QStyle::State_Enabled | QStyle::State_Selected);
    // The opposite corners, top right and bottom left, show that the fill covers the full row and
    // not just the text.
    QCOMPARE(selected.pixelColor(299, 0), QColor(QStringLiteral("#6892c0")));
    QCOMPARE(selected.pixelColor(0, 21), QColor(QStringLiteral("#6892c0")));
    const int textEnd = 2 + QFontMetrics(QPainter(&const_cast<QImage&>(selected)).font()).horizontalAdvance("Alpha ");
    // Looks only to the right of the title, so that a white title cannot pass for a white count.
    QVERIFY(hasNearWhitePixel(selected, QRect(textEnd, 0, 60, 22)));
    const QImage plain = paintTreeRow(true, m_pCards);
    QCOMPARE(plain.pixelColor(299, 0), QColor(Qt::white));
}

void TestKVLessonDelegates::mediaIconPosition_data()
{
    QTest::addColumn<bool>("ebook");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<QString>("icon");
    // The negative x is intended: an icon up to 16 pixels wide starts left of the row, so at -4
    // its first four columns are cut off and 12 remain visible, at -3 it is 13.
    QTest::newRow("video") << false << QPoint(-4, 4) << ":/AV/VideoIcon";
    QTest::newRow("e-book one right, two lower") << true << QPoint(-3, 6) << ":/AV/EpubIcon";
}

void TestKVLessonDelegates::mediaIconPosition()
{
    QFETCH(bool, ebook);
    QFETCH(QPoint, position);
    QFETCH(QString, icon);
    const QImage actual = paintTreeRow(true, ebook ? m_pEbook : m_pVideo);
    QImage expected(300, 22, QImage::Format_ARGB32);
    expected.fill(Qt::white);
    QPainter painter(&expected);
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    // At ratio 2 the icon is scaled to 32 pixels and then marked with that ratio, so it again
    // covers 16 logical pixels. The pixels only match if the delegate scales in the same way.
    QImage scaled = QImage(icon).scaled(int(16 * ratio), int(16 * ratio), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    scaled.setDevicePixelRatio(ratio);
    painter.drawImage(position, scaled);
    painter.end();
    // The title starts at 18 pixels.
    QCOMPARE(actual.copy(0, 0, 17, 22), expected.copy(0, 0, 17, 22));
}

// 24 x 21 logical pixels on every screen: device pixels times the ratio.
void TestKVLessonDelegates::starSizeFollowsScreenRatio()
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    // Makes sure that the scale factor really reached the screen; otherwise the second run would
    // just repeat the first one at ratio 1.
    QCOMPARE(ratio, qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ? qgetenv("QT_SCALE_FACTOR").toDouble() : 1.0);
    const QSize starSize = QSize(24, 21) * ratio;
    const QImage scaledStar = QPixmap(QStringLiteral(":/images/favourite_enabled_small"))
                                  .scaled(starSize, Qt::IgnoreAspectRatio, Qt::FastTransformation)
                                  .toImage();
    const QRect drawn = opaqueBounds(paintCardCell(0, KVFileCardsTableModel::ColumnFavourite, Qt::transparent));
    // Compares the visible parts, because the picture may have transparent edges that
    // opaqueBounds() does not count in the painted cell.
    QCOMPARE(drawn.size(), opaqueBounds(scaledStar).size());
    // Centred in the 60 x 30 cell.
    const QPointF centre = QRectF(drawn).center() / ratio;
    // The centre was divided by the ratio, so the two pixels of tolerance are logical ones and
    // equally strict on both screens.
    QVERIFY(qAbs(centre.x() - 30) <= 2 && qAbs(centre.y() - 15) <= 2);
}

void TestKVLessonDelegates::openMarkerIsWhiteForCurrentCard()
{
    // All three channels lie far below the limit of hasNearWhitePixel(), so only the marker can
    // provide a match.
    const QColor background(40, 60, 120);
    KVMyLessonsGuiState::getInstance()->setCurrentFilecard(m_pCards->getFileCards().at(1));
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    // A square of 4 x 4 logical pixels round the cell's centre (30, 15). At ratio 2 it begins at
    // (56, 26) and is 8 pixels wide.
    const QRect middle(QPoint(28, 13) * ratio, QSize(4, 4) * ratio);
    QVERIFY(hasNearWhitePixel(paintCardCell(1, KVFileCardsTableModel::ColumnOpenMarker, background), middle));
    QVERIFY(!hasNearWhitePixel(paintCardCell(0, KVFileCardsTableModel::ColumnOpenMarker, background), middle));
    // Being not white must not mean being left out: for the other card too, the marker column has
    // to look different from the question column.
    QVERIFY(paintCardCell(0, KVFileCardsTableModel::ColumnOpenMarker, background)
            != paintCardCell(0, KVFileCardsTableModel::ColumnQuestion, background));
}

KV_TEST_MAIN(TestKVLessonDelegates)
#include "tst_kvlessondelegates.moc"
