/*
 * Tests the objects that a KVTextEdit carries as single characters in its text: pictures, audio
 * and video players, and gap inputs. init() gives each test a fresh, shown editor and an owner for
 * its media, and cleanup() ends the editor first. A typical test makes a medium or a gap, places
 * the object, repaints the viewport and sends mouse, key, focus or drag events to its widgets. It
 * then compares the widgets with the document's character formats, the object lists of the editor
 * or the players' states. The controllers of the audio and video players are shared by all tests
 * in the process, so stopping and removing players is checked there too.
 */
#include <cstdlib>
#include <memory>

#include <QBuffer>
#include <QDir>
#include <QDragEnterEvent>
#include <QFile>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QPointer>
#include <QRubberBand>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>
#include <QRegularExpression>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include "KVAudioTextObject.h"
#include "KVClozeLineEdit.h"
#include "KVFileCard.h"
#include "KVFormulaDialogPresenter.h"
#include "KVImageTextObject.h"
#include "KVInputTextObject.h"
#include "KVMedia.h"
#include "KVMediaPlayer2.h"
#include "KVMediaplayerController.h"
#include "KVSettingsService.h"
#include "KVStoredMediaFixture.h"
#include "KVTestMain.h"
#include "KVTextEdit.h"
#include "KVVideoPlayerController.h"
#include "KVVideoTextObject.h"
#include "KVVideostreamer.h"

namespace {
// Holds hyphens but no underscore. gapReference() splits the source text at underscores and relies
// on the whole uuid being one section.
const QString GapUuid = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e");

// The picture has one flat colour, so it serves tests in which only the size counts. Scaling it
// with or without smoothing gives the same pixels, which is why the comparison of scalings uses
// linesPicture() instead.
QByteArray pngOfSize(const QSize& size)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(40, 120, 200));
    QByteArray bytes;
    // The buffer writes into the array it is given and does not own it, so the bytes remain for
    // the return.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Fine lines, which differ in each way of scaling, and a block in one corner,
// which shows where the picture lies.
QByteArray linesPicture(const QSize& size, const char* format)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(QColor(220, 120, 60));
    QPainter painter(&image);
    // Each line runs through the middle of the picture: at 800 x 600 the first goes from (0, 0) to
    // (800, 600) and the last from (0, 590) to (800, 10). They crowd together there, at many
    // slopes, which is detail that coarse scaling loses.
    for (int line = 0; line < size.height(); line += 10)
        painter.drawLine(0, line, size.width(), size.height() - line);
    // A quarter of each side, so 200 x 150 in a picture of 800 x 600. A shifted or mirrored
    // picture would differ in this whole area.
    painter.fillRect(QRect(QPoint(0, 0), size / 4), QColor(30, 60, 200));
    // Ends painting before the image is encoded, so no painter is still active on it while it is
    // saved.
    painter.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// Gives an empty array when the file is not found or cannot be opened. The caller has to check for
// that, or it would go on to compare null images.
QByteArray fixtureBytes(const QString& name)
{
    QFile file(QFINDTESTDATA(QStringLiteral("fixtures/") + name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The mean difference of two pictures' channels, each laid over white, in 0 to 255.
double meanDifference(const QImage& first, const QImage& second)
{
    // Gives transparent pixels a fixed colour. Without it, two pictures that look alike could
    // differ in the hidden colour of their transparent parts. The painter is a temporary and ends
    // with its statement, before the image is returned.
    const auto overWhite = [](const QImage& picture) {
        QImage laid(picture.size(), QImage::Format_RGB32);
        laid.fill(Qt::white);
        QPainter(&laid).drawImage(0, 0, picture);
        return laid;
    };
    const QImage a = overWhite(first);
    const QImage b = overWhite(second);
    // Both pictures must have the same size and must not be empty: the loops follow the first one
    // only, and its pixel count is the divisor.
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y);
            const QRgb q = b.pixel(x, y);
            // A pixel (10, 20, 30) against (13, 20, 24) adds 3 + 0 + 6 = 9. If that were the only
            // pixel, the mean over its three channels would be 3.
            sum += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    }
    return sum / (3.0 * a.width() * a.height());
}

// The medium belongs to the given owner, so tests never delete it. It carries no data; tests that
// need a picture call setData() themselves. The original name holds markup on purpose, for the
// test that expects it to be shown letter by letter.
KVMedia* newMedium(KVConnection::KVMediaType type, const QString& name, QObject* owner)
{
    auto* media = new KVMedia(owner);
    media->setType(type);
    media->setMedianame(name);
    media->setOriginalMediaName(QStringLiteral("<b>Aufnahme</b>.mp3"));
    return media;
}

// Counts the presses that reach the editor's own handling.
class PressRecorder : public QObject
{
public:
    int presses = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            ++presses;
        // False lets the event go on to the watched widget, so recording does not change what the
        // editor does with the press.
        return false;
    }
};

// Counts the formula dialogs asked for and answers "not accepted".
class FormulaRecorder : public KVFormulaDialogPresenter
{
public:
    // Installs itself while it is being built and keeps what install() returns, which the
    // destructor puts back. A recorder that lives in a test function therefore replaces the
    // presenter for one data row only. Several recorders would have to end in the reverse order of
    // their making.
    FormulaRecorder()
        : m_pPrevious(install(this))
    {
    }
    ~FormulaRecorder() override { install(m_pPrevious); }

    // Returns at once with a default answer, so no dialog opens that would wait for a user and
    // block the test.
    Answer present(QWidget*, const QString& startLatex) override
    {
        startTexts.append(startLatex);
        return Answer();
    }

    // One entry for each dialog asked for, in order, so the test can check both the number of
    // calls and the formula passed in.
    QStringList startTexts;

private:
    // Not owned, only kept to be installed again.
    KVFormulaDialogPresenter* m_pPrevious;
};

// Looks the button up by its object name and gives null if there is none, so renaming the button
// in the player needs the same change here and in playingVideo().
QPushButton* playButton(KVMediaPlayer2* player)
{
    return player->findChild<QPushButton*>(QStringLiteral("toolButtonPlayPause"));
}

void pressPlay(KVMediaPlayer2* player)
{
    QTest::mouseClick(playButton(player), Qt::LeftButton);
}

// Builds the event by hand so that a drag can be told in full: a press names the left button as
// both changed and held, a move has no changed button but the left one held, and a release has it
// changed and no longer held. The position is in the widget's own coordinates, and the event is
// delivered before the call returns.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& local, Qt::MouseButton button,
               Qt::MouseButtons buttons)
{
    QMouseEvent event(type, local, widget->mapToGlobal(local), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}
}

// QTest runs the private slots as tests, once for each row of the matching _data slot, with init()
// before and cleanup() after each run. The helpers that place objects stand outside that section,
// or QTest would see them as tests too.
class TestKVTextObjects : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void sourceUrls_data();
    void sourceUrls();
    void imageGeometry_data();
    void imageGeometry();
    void shownPictureLooksAsTheWholeOneScaled_data();
    void shownPictureLooksAsTheWholeOneScaled();
    void resizeBandKeepsProportions_data();
    void resizeBandKeepsProportions();
    void pressNearCornerReachesEditor_data();
    void pressNearCornerReachesEditor();
    void doubleClickReachesTheFormulaDialog_data();
    void doubleClickReachesTheFormulaDialog();
    void secondAudioStopsTheFirst();
    void deletingTheCharacterStopsTheAudio();
    void deletingTheCharacterStopsTheVideo();
    void audioShowsItsNameAsPlainText();
    void audioFitsTheEditorsWidth_data();
    void audioFitsTheEditorsWidth();
    void videoSource_data();
    void videoSource();
    void destroyedVideoStopsTheCurrentOne();
    void videoWithoutSizeTakesThePlayersSize();
    void gapStyleString_data();
    void gapStyleString();
    void gapReference_data();
    void gapReference();
    void gapKeysLeaveTheInput_data();
    void gapKeysLeaveTheInput();
    void dragOverGapHighlightsAndAsksToSave();
    void focusedGapMovesTheEditorCursor();
    void gapFontFamilyStaysInsideItsAttribute_data();
    void gapFontFamilyStaysInsideItsAttribute();
    void editorDestroyedWithLiveDeletedAndUndoneObjects();

private:
    // A streaming video lying plain in the media folder, playing in its card object.
    KVVideoTextObject* playingVideo(const QString& mediaName);
    KVImageTextObject* placedImage(const QSize& pictureSize, const QSize& objectSize);
    KVInputTextObject* placedGap(const QTextCharFormat& format, const QString& text = QString());

    // Declared before the media owner, so by default the owner would be destroyed first. cleanup()
    // resets both explicitly to get the opposite order.
    std::unique_ptr<KVTextEdit> m_pEditor;
    std::unique_ptr<QObject> m_pMediaOwner;
};

// Waits until the window is really on screen, because the tests depend on painting, visible
// handles and keyboard focus.
void TestKVTextObjects::init()
{
    m_pEditor = std::make_unique<KVTextEdit>();
    m_pEditor->resize(700, 600);
    m_pEditor->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_pEditor.get()));
    m_pMediaOwner = std::make_unique<QObject>();
}

// The editor goes first: its text objects were given plain pointers to media that the owner
// deletes. A test that has already destroyed the editor itself leaves a null pointer here, and
// resetting that does nothing.
void TestKVTextObjects::cleanup()
{
    m_pEditor.reset();
    m_pMediaOwner.reset();
}

// An image object standing at the start of the editor's document.
KVImageTextObject* TestKVTextObjects::placedImage(const QSize& pictureSize, const QSize& objectSize)
{
    KVMedia* media = newMedium(KVConnection::KVMediaTypeImage, QStringLiteral("picture.png"), m_pMediaOwner.get());
    media->setData(pngOfSize(pictureSize));
    auto* object = new KVImageTextObject(m_pEditor.get(), media, objectSize);
    // The object takes up one character at position 0. A cursor at position 1 therefore reads the
    // object's format, since charFormat() describes the character before the cursor.
    object->insert(0);
    // Paints at once rather than through the event loop, so the caller can look at the object's
    // widgets straight away.
    m_pEditor->viewport()->repaint();
    return object;
}

// The gap is given no format of its own. The text before it carries the format, and
// gapStyleString() expects the gap to take its font and colour from there. That text has 19
// characters, so the gap stands at position 19 and the place behind it is 20.
KVInputTextObject* TestKVTextObjects::placedGap(const QTextCharFormat& format, const QString& text)
{
    QTextCursor cursor(m_pEditor->document());
    cursor.insertText(QStringLiteral("Die Hauptstadt ist "), format);
    auto* gap = new KVInputTextObject(m_pEditor.get(), GapUuid, text);
    gap->insert(cursor.position());
    m_pEditor->viewport()->repaint();
    return gap;
}

void TestKVTextObjects::sourceUrls_data()
{
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("mediaType");
    QTest::addColumn<bool>("webFormula");
    QTest::addColumn<QString>("expected");
    const int image = 0;
    const int audio = 1;
    const int video = 2;
    // Marks a row without a medium. sourceUrls() compares with the same -2, so the two must change
    // together.
    const int none = -2;
    // The expected text joins a prefix for the kind of object with the name of the medium, or with
    // 0 when there is no medium. The literals become QString values because the column has that
    // type.
    QTest::newRow("picture") << image << int(KVConnection::KVMediaTypeImage) << false << "kvimage_m.png";
    QTest::newRow("formula made here") << image << int(KVConnection::KVMediaTypeImage) << false << "kvimage_m.png";
    // Same class and same media type as a picture; the flag on the medium alone changes the
    // prefix.
    QTest::newRow("web formula") << image << int(KVConnection::KVMediaTypeImage) << true << "kvformula_m.png";
    QTest::newRow("picture without medium") << image << none << false << "kvimage_0";
    QTest::newRow("audio") << audio << int(KVConnection::KVMediaTypeAudio) << false << "kvaudio_m.png";
    QTest::newRow("audio without medium") << audio << none << false << "kvaudio_0";
    QTest::newRow("video") << video << int(KVConnection::KVMediaTypeVideo) << false << "kvvideo_m.png";
    QTest::newRow("video without medium") << video << none << false << "kvvideo_0";
}

void TestKVTextObjects::sourceUrls()
{
    QFETCH(int, kind);
    QFETCH(int, mediaType);
    QFETCH(bool, webFormula);
    QFETCH(QString, expected);
    KVMedia* media = nullptr;
    if (mediaType != -2) {
        media = newMedium(KVConnection::KVMediaType(mediaType), QStringLiteral("m.png"), m_pMediaOwner.get());
        media->setWebFormula(webFormula);
    }
    // These objects are never inserted in the document, so the test owns them and deletes them
    // while the editor still exists.
    std::unique_ptr<KVTextObject> object;
    if (kind == 0)
        object = std::make_unique<KVImageTextObject>(m_pEditor.get(), media, QSize(40, 30));
    else if (kind == 1)
        object = std::make_unique<KVAudioTextObject>(m_pEditor.get(), media);
    else
        object = std::make_unique<KVVideoTextObject>(m_pEditor.get(), media, QSize(200, 120));
    QCOMPARE(object->sourceUrl(), expected);
}

void TestKVTextObjects::imageGeometry_data()
{
    QTest::addColumn<int>("editorType");
    QTest::addColumn<QSize>("objectSize");
    QTest::addColumn<QRect>("imageLabel");
    QTest::addColumn<QList<QPoint>>("handles");
    QTest::addColumn<QPoint>("deleteButton");
    const QList<QPoint> corners = {{2, 2}, {88, 2}, {88, 48}, {2, 48}};
    // The picture's label is 17 px smaller than the object each way: 100 - 17 = 83 and 60 - 17 =
    // 43. The handles are 11 px squares, so the right one at 88 ends 1 px before the edge of 100.
    // The point (-1, -1) says that no delete button is expected.
    QTest::newRow("answer editor 100 x 60") << int(KVConnection::KVTextEditTypeAnswer) << QSize(100, 60)
                                            << QRect(9, 9, 83, 43) << corners << QPoint(-1, -1);
    // Subtracting 17 px from 10 would give a negative size. The label is expected to stay at 10 x
    // 10 instead, and the handles overlap and partly lie outside the object.
    QTest::newRow("question editor 10 x 10") << int(KVConnection::KVTextEditTypeQuestion) << QSize(10, 10)
                                             << QRect(1, 1, 10, 10) << QList<QPoint>{{2, 2}, {-1, 2}, {-1, -1}, {2, -1}}
                                             << QPoint(-1, -1);
    // In this pane the picture cannot be resized, so there are no handles but a delete button of
    // 21 px: 78 + 21 = 99, again 1 px before the right edge.
    QTest::newRow("vocabulary image pane 100 x 60") << int(KVConnection::KVTextEditTypeVocabAnswerImage)
                                                    << QSize(100, 60) << QRect(9, 9, 83, 43) << QList<QPoint>()
                                                    << QPoint(78, 2);
}

void TestKVTextObjects::imageGeometry()
{
    QFETCH(int, editorType);
    QFETCH(QSize, objectSize);
    QFETCH(QRect, imageLabel);
    QFETCH(QList<QPoint>, handles);
    QFETCH(QPoint, deleteButton);
    // Set before the object is made, so it is built and painted in an editor of this type.
    m_pEditor->setTextEditType(KVConnection::KVTextEditType(editorType));
    KVImageTextObject* object = placedImage(QSize(200, 120), objectSize);
    QCOMPARE(object->viewport()->size(), objectSize);
    QCOMPARE(object->imageLabel()->geometry(), imageLabel);
    // The handles and the delete button show while the mouse is over the object. Sending the event
    // by hand makes this independent of where the real pointer stands.
    QEvent enter(QEvent::Enter);
    QApplication::sendEvent(object->viewport(), &enter);
    QCOMPARE(object->handleLabels().size(), handles.size());
    for (int corner = 0; corner < handles.size(); ++corner) {
        QCOMPARE(object->handleLabels().at(corner)->geometry(), QRect(handles.at(corner), QSize(11, 11)));
        QVERIFY(object->handleLabels().at(corner)->isVisible());
    }
    // The button must exist exactly in the rows that name a place for it, so a surplus button
    // fails as well as a lacking one.
    QCOMPARE(bool(object->deleteLabel()), deleteButton != QPoint(-1, -1));
    if (object->deleteLabel()) {
        QCOMPARE(object->deleteLabel()->geometry(), QRect(deleteButton, QSize(21, 21)));
        QVERIFY(object->deleteLabel()->isVisible());
        QVERIFY(!object->isResizeAllowed());
    }
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(object->viewport(), &leave);
    for (QLabel* handle : object->handleLabels())
        QVERIFY(handle->isHidden());
}

// The picture is decoded at the size it shows: it must look as the whole
// picture decoded and smoothly scaled to that size, nearer to it than the
// whole picture scaled without smoothing.
void TestKVTextObjects::shownPictureLooksAsTheWholeOneScaled_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QSize>("objectSize");
    // Each object size is the wanted room plus 17 px: 217 x 167 leaves 200 x 150, a quarter of 800
    // x 600.
    QTest::newRow("PNG reduced") << linesPicture(QSize(800, 600), "PNG") << QSize(217, 167);
    QTest::newRow("JPEG reduced to a quarter") << linesPicture(QSize(800, 600), "JPG") << QSize(217, 167);
    // Leaves 300 x 230, into which the picture fits as 300 x 225, a reduction by 2.67. No
    // whole-number reduction while decoding gives that size directly.
    QTest::newRow("JPEG reduced by an odd factor") << linesPicture(QSize(800, 600), "JPG") << QSize(317, 247);
    // Leaves 120 x 90, three times the picture's size, so the picture has to grow.
    QTest::newRow("PNG enlarged") << linesPicture(QSize(40, 30), "PNG") << QSize(137, 107);
    // Leaves 100 x 300. The width is the limit and the picture becomes 100 x 75, so a picture
    // stretched to fill the box would fail the size check.
    QTest::newRow("JPEG into a tall box") << linesPicture(QSize(800, 600), "JPG") << QSize(117, 317);
    QTest::newRow("formula of 1080 px") << fixtureBytes(QStringLiteral("formula-quadratic.svg")) << QSize(177, 57);
}

void TestKVTextObjects::shownPictureLooksAsTheWholeOneScaled()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QSize, objectSize);
    QVERIFY(!bytes.isEmpty());
    KVMedia* media = newMedium(KVConnection::KVMediaTypeImage, QStringLiteral("picture"), m_pMediaOwner.get());
    media->setData(bytes);
    KVImageTextObject object(m_pEditor.get(), media, objectSize);
    const QImage shown = object.imageLabel()->pixmap(Qt::ReturnByValue).toImage();
    // Decodes the whole picture by its content, whatever the medium is called. For the SVG row
    // this needs Qt's SVG image plugin.
    const QImage picture = QImage::fromData(bytes);
    // The same 17 px that imageGeometry() expects between an object and its picture label.
    const QSize room = objectSize - QSize(17, 17);
    const QImage whole = picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QImage unsmoothed = picture.scaled(room, Qt::KeepAspectRatio, Qt::FastTransformation);
    // Has to come before the pixels are compared, since meanDifference() expects equal sizes.
    QCOMPARE(shown.size(), whole.size());
    const double difference = meanDifference(shown, whole);
    const double unsmoothedDifference = meanDifference(unsmoothed, whole);
    // The limit is relative, because decoding at a smaller size need not give the very same pixels
    // as scaling afterwards. If the unsmoothed picture is off by 8 on average, the shown one must
    // stay below 4. A picture without detail could not pass: both differences would be 0, and 0 is
    // not less than 0.
    QVERIFY2(difference < unsmoothedDifference / 2,
             qPrintable(QStringLiteral("%1 against %2").arg(difference).arg(unsmoothedDifference)));
}

void TestKVTextObjects::resizeBandKeepsProportions_data()
{
    QTest::addColumn<QSize>("pictureSize");
    QTest::addColumn<QSize>("objectSize");
    QTest::addColumn<QPoint>("mouseFromAnchor");
    QTest::addColumn<QSize>("band");
    QTest::addColumn<QSize>("objectAfterRelease");
    // The band is the largest box of the picture's proportions that fits into the drag. Here the
    // height of 50 limits it: at ratio 2 that gives a width of 100, though the mouse went 300 px.
    // After the release the object is 17 px larger each way, so 117 x 67.
    QTest::newRow("ratio 2, wide drag") << QSize(200, 100) << QSize(400, 200) << QPoint(300, 50) << QSize(100, 50)
                                        << QSize(117, 67);
    // Now the width is the limit: 60 px wide gives 60 / 2 = 30 px of height, although the mouse
    // went 100 px down.
    QTest::newRow("ratio 2, tall drag") << QSize(200, 100) << QSize(400, 200) << QPoint(60, 100) << QSize(60, 30)
                                        << QSize(77, 47);
    // At ratio 0.5 a width of 100 asks for a height of 200, which the drag of 300 px allows.
    QTest::newRow("ratio 0.5, tall drag") << QSize(100, 200) << QSize(200, 400) << QPoint(100, 300)
                                          << QSize(100, 200) << QSize(117, 217);
    // The height of 100 limits the band to 100 x 0.5 = 50 px of width.
    QTest::newRow("ratio 0.5, wide drag") << QSize(100, 200) << QSize(200, 400) << QPoint(300, 100)
                                          << QSize(50, 100) << QSize(67, 117);
}

void TestKVTextObjects::resizeBandKeepsProportions()
{
    QFETCH(QSize, pictureSize);
    QFETCH(QSize, objectSize);
    QFETCH(QPoint, mouseFromAnchor);
    QFETCH(QSize, band);
    QFETCH(QSize, objectAfterRelease);
    KVImageTextObject* object = placedImage(pictureSize, objectSize);
    QWidget* frame = object->viewport();
    QVERIFY(frame->isVisible());
    QVERIFY(object->rubberBand());
    // Five pixels in from the corner, at (395, 195) in a frame of 400 x 200, where a press starts
    // a resize instead of going to the editor.
    const QPoint bottomRightHandle(frame->width() - 5, frame->height() - 5);
    sendMouse(frame, QEvent::MouseButtonPress, bottomRightHandle, Qt::LeftButton, Qt::LeftButton);
    // The anchor is the picture's top-left corner: 9 px into the frame for these sizes.
    const QPoint anchor = frame->pos() + QPoint(9, 9);
    // The anchor is measured in the editor's viewport, but the events go to the frame and need its
    // coordinates. mapFrom() requires the viewport to be an ancestor of the frame.
    const QPoint mouse = frame->mapFrom(m_pEditor->viewport(), anchor + mouseFromAnchor);
    sendMouse(frame, QEvent::MouseMove, mouse, Qt::NoButton, Qt::LeftButton);
    QVERIFY(object->rubberBand()->isVisible());
    // The ratio comes from the picture itself, not from the area it is shown in: an object of 400
    // x 200 leaves 383 x 183, which would be about 2.09 instead of 2.
    QCOMPARE(object->aspectRatio(), double(pictureSize.width()) / pictureSize.height());
    QCOMPARE(object->rubberBand()->size(), band);
    // Only the release changes the object; until then the drag just moves the band.
    sendMouse(frame, QEvent::MouseButtonRelease, mouse, Qt::LeftButton, Qt::NoButton);
    QVERIFY(!object->rubberBand()->isVisible());
    QCOMPARE(object->size(), objectAfterRelease);
    QTextCursor cursor(m_pEditor->document());
    cursor.setPosition(1);
    // The new width must also be in the document, not just in the widget. The cursor at 1 reads
    // the format of the object's character at 0.
    QCOMPARE(cursor.charFormat().property(QTextFormat::ImageWidth).toDouble(), double(objectAfterRelease.width()));
}

void TestKVTextObjects::pressNearCornerReachesEditor_data()
{
    QTest::addColumn<QPoint>("press");
    QTest::addColumn<bool>("reachesEditor");
    // At the corner a press is kept for resizing only if both coordinates are below 10. The next
    // two rows show that 10 px in a single direction is enough to leave the square.
    QTest::newRow("inside the top-left square") << QPoint(9, 9) << false;
    QTest::newRow("10 px right of the corner") << QPoint(10, 0) << true;
    QTest::newRow("10 px below the corner") << QPoint(0, 10) << true;
    QTest::newRow("middle of the picture") << QPoint(50, 30) << true;
}

void TestKVTextObjects::pressNearCornerReachesEditor()
{
    QFETCH(QPoint, press);
    QFETCH(bool, reachesEditor);
    KVImageTextObject* object = placedImage(QSize(200, 120), QSize(100, 60));
    // Lives only as long as this function. Qt drops a destroyed filter from the watched object by
    // itself, so it need not be removed.
    PressRecorder recorder;
    m_pEditor->viewport()->installEventFilter(&recorder);
    QTest::mousePress(object->viewport(), Qt::LeftButton, Qt::NoModifier, press);
    // Asks only whether a press arrived, so the test does not depend on how often one click is
    // passed along.
    QCOMPARE(recorder.presses > 0, reachesEditor);
    // Ends whatever the press began, such as a resize in the corner row, before the editor is
    // destroyed.
    QTest::mouseRelease(object->viewport(), Qt::LeftButton, Qt::NoModifier, press);
}

void TestKVTextObjects::doubleClickReachesTheFormulaDialog_data()
{
    QTest::addColumn<QString>("latex");
    QTest::addColumn<bool>("webFormula");
    QTest::addColumn<bool>("reachesDialog");
    QTest::newRow("formula made here") << "x^2" << false << true;
    QTest::newRow("formula from the server") << "\\frac{a}{b}" << true << true;
    // No LaTeX text means an ordinary picture: the double click is still signalled, but no dialog
    // may follow.
    QTest::newRow("picture") << "" << false << false;
}

void TestKVTextObjects::doubleClickReachesTheFormulaDialog()
{
    QFETCH(QString, latex);
    QFETCH(bool, webFormula);
    QFETCH(bool, reachesDialog);
    // Has to be in place before the double click, so that the request for a dialog ends here.
    FormulaRecorder recorder;
    KVMedia* media = newMedium(KVConnection::KVMediaTypeImage, QStringLiteral("f.png"), m_pMediaOwner.get());
    media->setData(pngOfSize(QSize(80, 40)));
    media->setLatexFormula(latex);
    media->setWebFormula(webFormula);
    auto* object = new KVImageTextObject(m_pEditor.get(), media, QSize(97, 57));
    object->insert(0);
    m_pEditor->viewport()->repaint();
    // QSignalSpy can record only arguments whose types are registered. The names must also match
    // those in the signal's signature, which is given as text below.
    qRegisterMetaType<KVMedia*>();
    qRegisterMetaType<KVImageTextObject*>();
    QSignalSpy edits(object, SIGNAL(signalEditLatexFormula(KVMedia*, KVImageTextObject*)));
    // A point away from the corners, where the press is not taken for resizing. The object is the
    // 80 x 40 picture plus 17 px each way.
    QTest::mouseDClick(object->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(40, 25));
    // The object signals each double click once, for pictures as well. The choice between formula
    // and picture is made behind this signal.
    QCOMPARE(edits.count(), 1);
    // The formula has to arrive unchanged, with its backslashes and braces, and in exactly one
    // dialog.
    QCOMPARE(recorder.startTexts, reachesDialog ? QStringList{latex} : QStringList());
}

void TestKVTextObjects::secondAudioStopsTheFirst()
{
    KVStoredMediaFixture::keepTime();
    KVStoredMediaFixture::signIn(QStringLiteral("anna@example.org"));
    const std::unique_ptr<KVMedia> firstMedium = KVStoredMediaFixture::storedMedium(KVStoredMediaFixture::Wav, 3);
    const std::unique_ptr<KVMedia> secondMedium = KVStoredMediaFixture::storedMedium(KVStoredMediaFixture::Wav, 3);
    QVERIFY(firstMedium && secondMedium);
    auto* first = new KVAudioTextObject(m_pEditor.get(), firstMedium.get());
    auto* second = new KVAudioTextObject(m_pEditor.get(), secondMedium.get());
    first->insert(0);
    // The first object is one character long, so position 1 is right behind it.
    second->insert(1);
    m_pEditor->viewport()->repaint();
    pressPlay(first->player());
    // Playback starts asynchronously, so the state is polled until it is reached or the time runs
    // out.
    QTRY_COMPARE(first->player()->engine().state(), QMediaPlayer::PlayingState);
    pressPlay(second->player());
    QTRY_COMPARE(second->player()->engine().state(), QMediaPlayer::PlayingState);
    // Checked without waiting: once the second one plays, the first must already have stopped. Its
    // button must be back as well, or the next click on it would mean pause.
    QCOMPARE(first->player()->engine().state(), QMediaPlayer::StoppedState);
    QVERIFY(!playButton(first->player())->isChecked());
}

void TestKVTextObjects::deletingTheCharacterStopsTheAudio()
{
    KVStoredMediaFixture::keepTime();
    KVStoredMediaFixture::signIn(QStringLiteral("anna@example.org"));
    const std::unique_ptr<KVMedia> medium = KVStoredMediaFixture::storedMedium(KVStoredMediaFixture::Wav, 3);
    QVERIFY(medium);
    m_pEditor->setPlainText(QStringLiteral("Hör zu: "));
    m_pEditor->moveCursor(QTextCursor::End);
    // An audio object takes its size from its player, so an invalid size is passed. The medium's
    // type decides which kind of object the editor makes.
    KVTextObject* object = m_pEditor->createTextObject(medium.get(), QSize());
    QVERIFY(object);
    m_pEditor->insertKVTextObject(object);
    m_pEditor->viewport()->repaint();
    auto* player = object->viewport()->findChild<KVMediaPlayer2*>();
    QVERIFY(player);
    pressPlay(player);
    QTRY_COMPARE(player->engine().state(), QMediaPlayer::PlayingState);
    QTextCursor cursor(m_pEditor->document());
    // Asks the object for its place instead of counting characters, so the text before it can
    // change freely.
    cursor.setPosition(object->pos());
    cursor.deleteChar();
    // The stop has to happen within the deletion, so nothing is waited for. Object and player can
    // still be used here because the editor keeps deleted objects, which undo may bring back.
    QCOMPARE(player->engine().state(), QMediaPlayer::StoppedState);
    QVERIFY(!playButton(player)->isChecked());
    QVERIFY(object->viewport()->isHidden());
}

void TestKVTextObjects::audioShowsItsNameAsPlainText()
{
    KVAudioTextObject audio(m_pEditor.get(), newMedium(KVConnection::KVMediaTypeAudio, "a.mp3", m_pMediaOwner.get()));
    // A group box title is never read as markup.
    auto* box = audio.player()->findChild<QGroupBox*>(QStringLiteral("groupBox"));
    QVERIFY(box);
    // The tags must appear as letters. If they were read as markup, the name would lose them.
    QCOMPARE(box->title(), QStringLiteral("<b>Aufnahme</b>.mp3"));
    QCOMPARE(audio.size(), audio.player()->size());
}

void TestKVTextObjects::audioFitsTheEditorsWidth_data()
{
    QTest::addColumn<QList<int>>("editorWidths");
    QTest::newRow("narrow pane") << QList<int>{300};
    QTest::newRow("wide pane") << QList<int>{900};
    // The last two rows resize the same editor twice, so the player must be able both to shrink
    // and to grow again after it was made.
    QTest::newRow("wide, then narrowed") << QList<int>{900, 250};
    QTest::newRow("narrow, then widened") << QList<int>{250, 900};
}

// The player is as wide as its form at most and never wider than the
// editor's text: the pane never scrolls sideways for it.
void TestKVTextObjects::audioFitsTheEditorsWidth()
{
    QFETCH(QList<int>, editorWidths);
    m_pEditor->setPlainText(QStringLiteral("Hör zu: "));
    m_pEditor->moveCursor(QTextCursor::End);
    auto* audio = new KVAudioTextObject(m_pEditor.get(), newMedium(KVConnection::KVMediaTypeAudio, "a.mp3",
                                                                   m_pMediaOwner.get()));
    m_pEditor->insertKVTextObject(audio);
    // Clears the flag that the insertion set, so that the check at the end sees only changes
    // caused by resizing.
    m_pEditor->document()->setModified(false);
    // The width of the player's form in pixels. It must be changed here when the form gets wider
    // or narrower.
    const int formWidth = 537;
    for (const int editorWidth : editorWidths) {
        m_pEditor->resize(editorWidth, 300);
        QApplication::processEvents();
        m_pEditor->viewport()->repaint();
        // The document's margin lies on both sides of the text. A viewport of 298 px with a margin
        // of 4 leaves 290, so the player is 290 px wide; with 882 px of room it stays at 537.
        const int room = m_pEditor->viewport()->width() - int(2 * m_pEditor->document()->documentMargin());
        QCOMPARE(audio->player()->width(), qMin(room, formWidth));
        QCOMPARE(audio->size(), audio->player()->size());
        QCOMPARE(m_pEditor->horizontalScrollBar()->maximum(), 0);
    }
    // Fitting the player to the pane is not an edit: merely resizing the window must not mark the
    // text as changed.
    QVERIFY(!m_pEditor->document()->isModified());
    QVERIFY(audio->hasValidPos());
}

void TestKVTextObjects::videoSource_data()
{
    QTest::addColumn<QString>("mediaName");
    QTest::addColumn<bool>("fileExists");
    QTest::addColumn<bool>("hasSource");
    // Only a plain file name that exists in the media folder gives a source. Names with path parts
    // in either notation are expected to give none.
    QTest::newRow("plain name of a stored file") << "f3b1c2d4.mp4" << true << true;
    QTest::newRow("missing file") << "a6e0c1d2.mp4" << false << false;
    QTest::newRow("parent folder") << "../secrets.mp4" << false << false;
    QTest::newRow("sub folder") << "sub/film.mp4" << false << false;
    // Many Unix systems have this file, so a player that took the path as it stands would find a
    // source there.
    QTest::newRow("absolute path") << "/etc/hostname" << false << false;
    QTest::newRow("back slash") << "..\\film.mp4" << false << false;
}

void TestKVTextObjects::videoSource()
{
    QFETCH(QString, mediaName);
    QFETCH(bool, fileExists);
    QFETCH(bool, hasSource);
    const QString folder = KVSettingsService::getDefaultMediaDir();
    // The file object ends with this block, which closes the file and writes its content before
    // the video object looks for it. The content is no real film; here it only has to exist.
    if (fileExists) {
        QFile file(folder + QLatin1Char('/') + mediaName);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("video");
    }
    KVMedia* media = newMedium(KVConnection::KVMediaTypeVideo, mediaName, m_pMediaOwner.get());
    KVVideoTextObject video(m_pEditor.get(), media, QSize(480, 270));
    QCOMPARE(video.player()->videoUrl().isEmpty(), !hasSource);
    if (hasSource)
        QCOMPARE(video.player()->videoUrl(), QDir::cleanPath(folder + QLatin1Char('/') + mediaName));
    QCOMPARE(video.size(), QSize(480, 270));
    QCOMPARE(video.player()->mode(), KVVideostreamer::VideoplayerModeCard);
    // A player is registered as soon as it is made, before its object is inserted or anything
    // plays.
    QVERIFY(KVVideoPlayerController::instance()->players().contains(video.player()));
}

// Returns null when the file, the object or the playback fails, and the caller checks that.
// QVERIFY cannot be used in here, because on failure it returns without a value.
KVVideoTextObject* TestKVTextObjects::playingVideo(const QString& mediaName)
{
    const QString path = KVSettingsService::getDefaultMediaDir() + QLatin1Char('/') + mediaName;
    // The file stays in the media folder, so the next test that asks for the same name uses it
    // again.
    if (!QFile::exists(path) && !KVStoredMediaFixture::makePlainFile(KVStoredMediaFixture::WebM, 5, path))
        return nullptr;
    KVMedia* media = newMedium(KVConnection::KVMediaTypeStreamingVideo, mediaName, m_pMediaOwner.get());
    // The cast gives null both for no object and for an object of another kind, so one check
    // covers the two.
    auto* video = qobject_cast<KVVideoTextObject*>(m_pEditor->createTextObject(media, QSize(400, 225)));
    if (!video)
        return nullptr;
    m_pEditor->insertKVTextObject(video);
    m_pEditor->viewport()->repaint();
    video->player()->findChild<QPushButton*>(QStringLiteral("toolButtonPlayPause"))->click();
    // Waits for the position to move, not just for the playing state, so the film is really
    // running when the caller goes on. The limit is 15 seconds.
    if (!QTest::qWaitFor([video] { return video->player()->mediaPlayer()->position() > 0; }, 15000))
        return nullptr;
    return video;
}

void TestKVTextObjects::deletingTheCharacterStopsTheVideo()
{
    m_pEditor->setPlainText(QStringLiteral("Sieh zu: "));
    m_pEditor->moveCursor(QTextCursor::End);
    KVVideoTextObject* video = playingVideo(QStringLiteral("clip.webm"));
    QVERIFY(video);
    QTextCursor cursor(m_pEditor->document());
    cursor.setPosition(video->pos());
    cursor.deleteChar();
    QCOMPARE(video->player()->mediaPlayer()->state(), QMediaPlayer::StoppedState);
    QVERIFY(video->viewport()->isHidden());
    // A deleted object leaves the live list at once but is not destroyed, so the lines above may
    // still use it.
    QVERIFY(!m_pEditor->liveTextObjects().contains(video));
}

// Whichever card video goes, the one playing stops.
void TestKVTextObjects::destroyedVideoStopsTheCurrentOne()
{
    KVVideoTextObject* playing = playingVideo(QStringLiteral("clip.webm"));
    QVERIFY(playing);
    // This video is neither inserted nor played. Making it must not change the current player,
    // which the next check makes sure of before it is destroyed.
    auto other = std::make_unique<KVVideoTextObject>(
        m_pEditor.get(), newMedium(KVConnection::KVMediaTypeVideo, "b.mp4", m_pMediaOwner.get()), QSize(400, 200));
    QCOMPARE(KVVideoPlayerController::instance()->currentPlayer(), playing->player());
    // Fetched while the object exists. After the reset the pointer is only compared with the list,
    // never followed.
    KVVideostreamer* otherPlayer = other->player();
    other.reset();
    QCOMPARE(playing->player()->mediaPlayer()->state(), QMediaPlayer::StoppedState);
    QVERIFY(!KVVideoPlayerController::instance()->currentPlayer());
    QVERIFY(!KVVideoPlayerController::instance()->players().contains(otherPlayer));
}

void TestKVTextObjects::videoWithoutSizeTakesThePlayersSize()
{
    KVMedia* media = newMedium(KVConnection::KVMediaTypeStreamingVideo, "s.mp4", m_pMediaOwner.get());
    auto* video = new KVVideoTextObject(m_pEditor.get(), media, QSize(0, 0));
    video->insert(0);
    m_pEditor->viewport()->repaint();
    // An empty size asks for the player's own, which may come only after the event loop has run,
    // hence the polling. A size counts as empty as long as either side is 0.
    QTRY_VERIFY(!video->size().isEmpty());
    QCOMPARE(video->size(), video->player()->size());
    QTextCursor cursor(m_pEditor->document());
    cursor.setPosition(1);
    // The size found later must also reach the document's format, as it does after a resize by
    // hand.
    QCOMPARE(cursor.charFormat().property(QTextFormat::ImageWidth).toDouble(), double(video->width()));
}

void TestKVTextObjects::gapStyleString_data()
{
    QTest::addColumn<double>("pointSize");
    QTest::addColumn<int>("weight");
    QTest::addColumn<bool>("italic");
    QTest::addColumn<bool>("underline");
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hover");
    // Passed as a number and cast to HighlightSolution in the test: 0 adds no highlight, 1 stands
    // for a right answer and 2 for a wrong one.
    QTest::addColumn<int>("highlight");
    QTest::addColumn<QString>("expected");
    // The place marker takes Empty or NotEmpty, so each result has one border picture for a blank
    // gap and another for a filled one.
    const QString right = QStringLiteral(
        "border-image: url(:/images/recources/img/assets/border-image/inputRight%1.png) 4 4 4 4 stretch stretch;");
    const QString wrong = QStringLiteral(
        "border-image: url(:/images/recources/img/assets/border-image/inputWrong%1.png) 4 4 4 4 stretch stretch;");
    const QString plain14 = QStringLiteral("font-size: 14pt;font-weight: normal;font-style: normal;font-family: 'Arial';"
                                           "text-decoration: none;color: #000000;");
    QTest::newRow("bold italic underlined") << 14.0 << 75 << true << true << "Arial" << "" << false << 0
                                            << "font-size: 14pt;font-weight: bold;font-style: italic;"
                                               "font-family: 'Arial';text-decoration: underline;color: #000000;";
    // The weight is on Qt's scale from 0 to 99, where bold is 75. A weight between normal and bold
    // is written as normal.
    QTest::newRow("weight 63 is not bold") << 14.0 << 63 << false << false << "Arial" << "" << false << 0 << plain14;
    QTest::newRow("22.5 pt kept") << 22.5 << 50 << false << false << "Arial" << "" << false << 0
                                  << "font-size: 22.5pt;font-weight: normal;font-style: normal;font-family: 'Arial';"
                                     "text-decoration: none;color: #000000;";
    // The family is O'Neil\Sans. In the style sheet both the apostrophe and the backslash get a
    // backslash in front, or the quoted name would end too early.
    QTest::newRow("family with quote and backslash")
        << 14.0 << 50 << false << false << "O'Neil\\Sans" << "" << false << 0
        << "font-size: 14pt;font-weight: normal;font-style: normal;font-family: 'O\\'Neil\\\\Sans';"
           "text-decoration: none;color: #000000;";
    QTest::newRow("dragged over") << 14.0 << 50 << false << false << "Arial" << "" << true << 0
                                  << plain14 + "background-color: red;";
    QTest::newRow("wrong and empty") << 14.0 << 50 << false << false << "Arial" << "" << false << 2
                                     << plain14 + wrong.arg("Empty");
    // Spaces alone count as empty: the row expects the empty border and no colour for the answer.
    QTest::newRow("wrong, spaces only") << 14.0 << 50 << false << false << "Arial" << "   " << false << 2
                                        << plain14 + wrong.arg("Empty");
    // The colour comes after the black of the plain style. Of two equal declarations the later one
    // wins, so the order in the string matters.
    QTest::newRow("wrong answer") << 14.0 << 50 << false << false << "Arial" << "Rom" << false << 2
                                  << plain14 + "color: rgb(207,39,31); " + wrong.arg("NotEmpty");
    QTest::newRow("right and empty") << 14.0 << 50 << false << false << "Arial" << "" << false << 1
                                     << plain14 + right.arg("Empty");
    QTest::newRow("right answer") << 14.0 << 50 << false << false << "Arial" << "Paris" << false << 1
                                  << plain14 + "color: #79ae09; " + right.arg("NotEmpty");
}

void TestKVTextObjects::gapStyleString()
{
    QFETCH(double, pointSize);
    QFETCH(int, weight);
    QFETCH(bool, italic);
    QFETCH(bool, underline);
    QFETCH(QString, family);
    QFETCH(QString, text);
    QFETCH(bool, hover);
    QFETCH(int, highlight);
    QFETCH(QString, expected);
    QTextCharFormat format;
    format.setFontPointSize(pointSize);
    format.setFontWeight(weight);
    format.setFontItalic(italic);
    format.setFontUnderline(underline);
    format.setFontFamily(family);
    // Sets black explicitly, so the expected colour does not depend on the palette of the machine.
    format.setForeground(QColor(Qt::black));
    KVInputTextObject* gap = placedGap(format, text);
    if (hover)
        gap->highlightHoover(true);
    gap->highlightSolution(KVInputTextObject::HighlightSolution(highlight));
    QCOMPARE(gap->styleString(), expected);
    // The input has to carry the very same text, wrapped in a rule for its class. Checking both
    // shows that the sheet was applied after the last change.
    QCOMPARE(gap->edit()->styleSheet(), "QLineEdit{" + expected + "}");
    // Changing font or border may change the input's size, and the object's size has to follow it.
    QCOMPARE(gap->size(), gap->edit()->size());
}

void TestKVTextObjects::gapReference_data()
{
    QTest::addColumn<QString>("answer");
    // An answer may contain the separator itself. In input_<uuid>_a_b_c the answer is everything
    // from section 2 to the last, which gives a_b_c again.
    QTest::newRow("underscores") << "a_b_c";
    // Would be altered if the reference were put together by replacing place markers after the
    // answer was already in it.
    QTest::newRow("place markers") << "%1 und %2";
    QTest::newRow("empty") << "";
    QTest::newRow("quote, ampersand and angle") << "\"Tom\" & <Jerry>";
}

void TestKVTextObjects::gapReference()
{
    QFETCH(QString, answer);
    KVInputTextObject gap(m_pEditor.get(), GapUuid, answer);
    QCOMPARE(gap.sourceUrl(), "input_" + GapUuid + "_" + answer);
    QCOMPARE(gap.sourceUrl().section('_', 1, 1), GapUuid);
    QCOMPARE(gap.sourceUrl().section('_', 2, -1), answer);
    QCOMPARE(gap.uuid(), GapUuid);
    QCOMPARE(gap.text(), answer);
}

void TestKVTextObjects::gapKeysLeaveTheInput_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("inputCursor");
    QTest::addColumn<bool>("leaves");
    QTest::addColumn<int>("editorCursorFromGap");
    // The input holds Paris, so 5 is the place behind the last letter. In the last column 0 puts
    // the editor's cursor before the gap and 1 behind it; rows that stay in the input do not use
    // it.
    QTest::newRow("right at the end") << int(Qt::Key_Right) << 5 << true << 1;
    QTest::newRow("right in the middle") << int(Qt::Key_Right) << 2 << false << 0;
    QTest::newRow("left at the start") << int(Qt::Key_Left) << 0 << true << 0;
    QTest::newRow("left in the middle") << int(Qt::Key_Left) << 3 << false << 0;
    QTest::newRow("return") << int(Qt::Key_Return) << 2 << true << 1;
}

void TestKVTextObjects::gapKeysLeaveTheInput()
{
    QFETCH(int, key);
    QFETCH(int, inputCursor);
    QFETCH(bool, leaves);
    QFETCH(int, editorCursorFromGap);
    // A widget has keyboard focus only in the active window, so without this the wait below could
    // run out.
    m_pEditor->activateWindow();
    KVInputTextObject* gap = placedGap(QTextCharFormat(), QStringLiteral("Paris"));
    gap->edit()->setFocus();
    QTRY_VERIFY(gap->edit()->hasFocus());
    gap->edit()->setCursorPosition(inputCursor);
    QTest::keyClick(gap->edit(), Qt::Key(key));
    if (!leaves) {
        // In the middle of the text an arrow key moves by one letter as usual: right goes from 2
        // to 3, left from 3 to 2.
        QCOMPARE(gap->edit()->cursorPosition(), inputCursor + (key == Qt::Key_Right ? 1 : -1));
        QVERIFY(gap->edit()->hasFocus());
        return;
    }
    // With the gap at 19, leaving to the right or by Return puts the cursor at 20, and leaving to
    // the left puts it at 19.
    QCOMPARE(m_pEditor->textCursor().position(), gap->pos() + editorCursorFromGap);
    QTRY_VERIFY(m_pEditor->hasFocus());
    // The key that leaves the gap must not change its answer.
    QCOMPARE(gap->text(), QStringLiteral("Paris"));
}

void TestKVTextObjects::dragOverGapHighlightsAndAsksToSave()
{
    KVInputTextObject* gap = placedGap(QTextCharFormat());
    QSignalSpy saves(m_pEditor.get(), SIGNAL(textMustBeSaved()));
    QMimeData data;
    data.setText(QStringLiteral("Paris"));
    // Sent straight to the input, without a real drag. The event only points to the mime data,
    // which therefore has to live until the event is handled.
    QDragEnterEvent enter(QPoint(2, 2), Qt::MoveAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(gap->edit(), &enter);
    QVERIFY(gap->styleString().endsWith(QLatin1String("background-color: red;")));
    // At least one request is expected, so further ones do no harm. It comes when the drag enters,
    // before anything is dropped.
    QVERIFY(saves.count() >= 1);
    QDragLeaveEvent leave;
    QApplication::sendEvent(gap->edit(), &leave);
    QVERIFY(!gap->styleString().contains(QLatin1String("background-color")));
}

void TestKVTextObjects::focusedGapMovesTheEditorCursor()
{
    KVInputTextObject* gap = placedGap(QTextCharFormat());
    // Made before the focus is set, because a spy records only what is sent after it was made.
    QSignalSpy focused(m_pEditor.get(), SIGNAL(signalInputOfTexteditFocused(KVTextEdit*)));
    m_pEditor->activateWindow();
    gap->edit()->setFocus();
    QTRY_COMPARE(focused.count(), 1);
    QCOMPARE(focused.first().first().value<KVTextEdit*>(), m_pEditor.get());
    // Focus in the gap puts the editor's own cursor right behind it, so the two agree on where the
    // user is working.
    QCOMPARE(m_pEditor->textCursor().position(), gap->pos() + 1);
}

void TestKVTextObjects::gapFontFamilyStaysInsideItsAttribute_data()
{
    QTest::addColumn<QString>("family");
    QTest::addColumn<QString>("cssFamily");
    QTest::newRow("ordinary name") << "Times New Roman" << "Times New Roman";
    // The style sheet needs only apostrophes and backslashes escaped, so quotation marks stay as
    // they are there. Escaping for HTML is a separate step, done when the text is written out.
    QTest::newRow("quotation mark and handler") << "X\" onmouseover=\"alert(1)" << "X\" onmouseover=\"alert(1)";
    QTest::newRow("apostrophe ends the CSS string") << "X'; color: red; '" << "X\\'; color: red; \\'";
    QTest::newRow("angle brackets and ampersand") << "A&B<i>" << "A&B<i>";
}

void TestKVTextObjects::gapFontFamilyStaysInsideItsAttribute()
{
    QFETCH(QString, family);
    QFETCH(QString, cssFamily);
    KVFileCard card;
    card.setFilecardType(KVConnection::FilecardTypeCloze);
    card.setDisplayType(KVConnection::DisplayTypeCloze);
    m_pEditor->setFilecard(&card);
    m_pEditor->setHtml(QStringLiteral("Stadt: <img src=\"input_%1_Rom\" width=\"80\" height=\"20\" />").arg(GapUuid));
    QCOMPARE(m_pEditor->liveTextObjects().size(), 1);
    auto* gap = qobject_cast<KVInputTextObject*>(m_pEditor->liveTextObjects().first());
    QTextCursor cursor(m_pEditor->document());
    cursor.setPosition(gap->pos());
    // Selects just the gap's one character, so the new family is merged into its format and the
    // words around it keep theirs.
    cursor.setPosition(gap->pos() + 1, QTextCursor::KeepAnchor);
    QTextCharFormat format;
    format.setFontFamily(family);
    cursor.mergeCharFormat(format);
    QVERIFY(gap->styleString().contains("font-family: '" + cssFamily + "';"));
    const QString html = m_pEditor->toHtml();
    const int tagStart = html.indexOf(QStringLiteral("<img src=\"input_"));
    // Cuts the tag at the first closing bracket. A bracket left raw in the family, as in the row
    // with <i>, would cut it too early and the attributes would no longer match.
    const QString tag = html.mid(tagStart, html.indexOf(QLatin1Char('>'), tagStart) - tagStart + 1);
    QStringList names;
    QString style;
    // Takes each name with its value up to the next quotation mark. A raw mark in the family would
    // end the style there, and onmouseover would turn up as a further name.
    QRegularExpressionMatchIterator attributes = QRegularExpression(QStringLiteral("(\\w+)=\"([^\"]*)\"")).globalMatch(tag);
    while (attributes.hasNext()) {
        const QRegularExpressionMatch attribute = attributes.next();
        names << attribute.captured(1);
        // Keeps the value of the last attribute, which the comparison of names below requires to
        // be the style.
        style = attribute.captured(2);
    }
    QCOMPARE(names, QStringList({"src", "width", "height", "style"}));
    // Reading the value as HTML resolves its entities, so this shows that escaping lost or changed
    // nothing.
    QCOMPARE(QTextDocumentFragment::fromHtml(style).toPlainText(), gap->styleString());
    // The card is local and ends with this function, while the editor lives on until cleanup(). It
    // must let go of the card first.
    m_pEditor->setFilecard(nullptr);
}

// Live, deleted and undone objects and gaps all end with their editor; run
// under AddressSanitizer this shows any object outliving what it points to.
void TestKVTextObjects::editorDestroyedWithLiveDeletedAndUndoneObjects()
{
    KVFileCard card;
    card.setFilecardType(KVConnection::FilecardTypeCloze);
    card.setDisplayType(KVConnection::DisplayTypeCloze);
    m_pEditor->setFilecard(&card);
    m_pEditor->setHtml(QStringLiteral("Stadt: <img src=\"input_%1_Rom\" width=\"80\" height=\"20\" />").arg(GapUuid));
    m_pEditor->moveCursor(QTextCursor::End);
    KVMedia* picture = newMedium(KVConnection::KVMediaTypeImage, QStringLiteral("p.png"), m_pMediaOwner.get());
    picture->setData(pngOfSize(QSize(40, 30)));
    // The picture's 40 x 30 plus 17 px each way, so it is shown at its own size.
    m_pEditor->insertKVTextObject(m_pEditor->createTextObject(picture, QSize(57, 47)));
    KVMedia* sound = newMedium(KVConnection::KVMediaTypeAudio, QStringLiteral("a.mp3"), m_pMediaOwner.get());
    KVTextObject* audio = m_pEditor->createTextObject(sound, QSize());
    m_pEditor->insertKVTextObject(audio);
    m_pEditor->viewport()->repaint();
    QTextCursor cursor(m_pEditor->document());
    cursor.setPosition(audio->pos());
    cursor.deleteChar();
    m_pEditor->moveCursor(QTextCursor::End);
    m_pEditor->insertCloze();
    // Takes back the new gap only. Its object leaves the text but stays with the editor, as redo
    // may need it.
    m_pEditor->document()->undo();
    // Owned are the gap from the HTML, the picture, the deleted audio and the undone gap. Only the
    // gap from the HTML and the picture are still live.
    QCOMPARE(m_pEditor->ownedTextObjects().size(), 4);
    QCOMPARE(m_pEditor->liveTextObjects().size(), 2);
    // Becomes null by itself when the widget is destroyed, so it can be asked after the editor is
    // gone.
    QPointer<QWidget> playerFrame = audio->viewport();
    m_pEditor.reset();
    // Objects ended with deleteLater() go only when this event is delivered. No event loop runs at
    // this point, so the events are sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(playerFrame.isNull());
    // The controller outlives the editor, so a player left in its list would be a dangling pointer
    // for the tests that follow.
    QVERIFY(KVMediaplayerController::getInstance()->mediaPlayers().isEmpty());
}

// The moc output is included below because the class with Q_OBJECT is defined in this source file
// and not in a header; it needs the full class above it.
KV_TEST_MAIN(TestKVTextObjects)
#include "tst_kvtextobjects.moc"
