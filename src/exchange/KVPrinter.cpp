/*
 * Runs a print job from the dialog to the finished output and lays out each card by measuring it
 * first. print() gets the printer, has the target checked and the page set up, then hands the
 * cards in order to printCard(), which fills two text documents and picks the text or
 * multiple-choice layout by card type. A row counter passed by reference tells the next card how
 * much of the current page is taken, and the layout methods turn pages themselves. Painting has to
 * end before the output is committed.
 */
#include "KVPrinter.h"

#include <memory>

#include <QAbstractTextDocumentLayout>
#include <QImageReader>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QTextBlock>
#include <QUrl>

#include "KVClozeGapReader.h"
#include "KVDAOService.h"
#include "KVDatabase.h"
#include "KVDialogPresenter.h"
#include "KVErrorObj.h"
#include "KVFileCard.h"
#include "KVInputDialog.h"
#include "KVLanguageText.h"
#include "KVLogger.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"
#include "KVOptionController.h"
#include "KVPrintDialog.h"
#include "KVPrintDocument.h"
#include "KVPrintOutput.h"
#include "KVPrintToFilePrinterSource.h"
#include "texts/exchange-csv.h"

namespace {

// Counted in half-page rows. The value has to agree with printTextFilecard() and
// printMCFilecard(), which halve the page height with a literal 2.
const int RowsPerPage = 2;
const int MinimumMarginMm = 20;
const int BandHeight = 30;
const int GapBelowQuestion = 30;
const int GapBeforeQuestionPass = 10;
const int GapAfterQuestionOption = 20;
const int GapAfterAnswerOption = 30;
const QString ClozeBlank = QStringLiteral("______________________");

// A gap is a word of its sentence, as in the editor and the learn view: the
// blank or the answer stands in the gap's place, on the sentence's line.
QString printedGap(const KVClozeGapReader::Gap& gap, bool withAnswers)
{
    // The answer goes into HTML, so it is escaped; otherwise an answer such as a<b would be read
    // as markup.
    return withAnswers ? QStringLiteral("<u>%1</u>").arg(gap.answer.toHtmlEscaped()) : ClozeBlank;
}

// Each gap of a cloze text replaced by what the side shows in its place.
QString replaceGaps(const QString& html, bool withAnswers)
{
    QString result = html;
    const QList<KVClozeGapReader::Gap> gaps = KVClozeGapReader::read(html);
    // Replacing runs from the last gap to the first, because the offsets refer to the original
    // text. With gaps at 5 to 10 and 20 to 25, changing the second first leaves 5 to 10 valid,
    // whatever length the replacement has.
    for (int index = gaps.size() - 1; index >= 0; --index) {
        const KVClozeGapReader::Gap& gap = gaps.at(index);
        result.replace(gap.begin, gap.end - gap.begin, printedGap(gap, withAnswers));
    }
    return result;
}

}

// The column gap is the distance from the page's middle to the answer column, and the mark offset
// lowers an option's box from the top of its text. m_continuation is state shared by the
// multiple-choice methods: true means a column starts at the top of a page, so an option that
// still does not fit has to be split.
KVPrinter::KVPrinter(QObject* parent)
    : QObject(parent)
    , m_columnGap(20)
    , m_continuation(false)
    , m_markOffset(7)
{
}

KVPrinterSource* KVPrinter::printerSource()
{
    // The fallback source is created on the first call and lives until the program ends; callers
    // get a plain pointer and must not delete it.
    static KVPrintToFilePrinterSource own;
    KVPrinterSource* installed = KVPrinterSource::installed();
    return installed ? installed : &own;
}

// Each early return leaves before commit() is reached. The printer is declared before the output
// and the output before the painter, so they are destroyed in the reverse order and none outlives
// what it refers to.
void KVPrinter::print(QList<KVFileCard*> cards, QWidget* parent)
{
    KVPrinterSource* source = printerSource();
    if (!source->hasPrinter()) {
        KVInputDialog::showMessage(nullptr, KVLanguageText::ui(KVTextId::PrintNoPrinterTitle),
                                   KVLanguageText::ui(KVTextId::PrintNoPrinterText),
                                   KVLanguageText::ui(KVTextId::PrintNoPrinterButton), KVErrorObj());
        return;
    }
    std::unique_ptr<QPrinter> printer = source->createPrinter();
    QPrintDialog dialog(printer.get(), parent);
    dialog.setWindowTitle(KVLanguageText::sys(KVTextId::PrintFilecardDialogTitle));
    if (KVDialogPresenter::active()->present(dialog) != QDialog::Accepted)
        return;
    // This comes before the output is asked for anything, since KVPrintOutput reads the output
    // format and file name from the printer to decide where to paint.
    source->chooseOutput(*printer);
    // Printing into a FIFO would wait for a reader for ever, into a device print nowhere.
    KVPrintOutput output(*printer);
    const QString refusal = output.refusal();
    if (!refusal.isEmpty()) {
        tellNotPrinted(QStringLiteral("%1 is not a regular file").arg(printer->outputFileName()), refusal);
        return;
    }
    // begin() copies the page layout and resolution to the PDF writer, so later changes to the
    // printer would not reach the file.
    setUpPage(*printer);
    QPainter painter;
    QPagedPaintDevice* device = output.begin();
    // The null test comes first, so the painter is never started on a missing device.
    if (!device || !painter.begin(device)) {
        tellNotPrinted(QStringLiteral("the printer or the file %1 did not open").arg(printer->outputFileName()),
                       KVLanguageText::ui(KVTextId::PrintCouldNotBegin));
        return;
    }
    int rowCounter = 0;
    // rowCounter carries the used rows from card to card. The last argument is false for the last
    // card, so that a long text card at the end turns no further page.
    for (int index = 0; index < cards.size(); ++index)
        printCard(*cards.at(index), *device, &painter, rowCounter, index != cards.size() - 1);
    // Ending the painter makes the PDF writer write the closing part of the document; committing
    // earlier would leave the file incomplete.
    painter.end();
    const QString failure = output.commit();
    if (!failure.isEmpty())
        tellNotPrinted(QStringLiteral("the file %1 could not be written").arg(printer->outputFileName()), failure);
}

// The reason goes to the log and the message to the user, so the two texts may differ in detail.
void KVPrinter::tellNotPrinted(const QString& reason, const QString& message)
{
    KVLogger::instance()->logError(QStringLiteral("Nothing printed: %1").arg(reason));
    KVInputDialog::showMessage(nullptr, KVLanguageText::ui(KVTextId::PrintOutputRefusedTitle), message,
                               KVLanguageText::ui(KVTextId::PrintNoPrinterButton), KVErrorObj());
}

// The margins are set before painting begins, so the first page already
// has them and no empty page leads the cards.
void KVPrinter::setUpPage(QPrinter& printer)
{
    printer.setPageOrientation(QPageLayout::Landscape);
    // A negative height means that the margins leave no area to paint on with the current page
    // size, so A4 is taken instead.
    if (printer.pageLayout().paintRectPixels(printer.resolution()).height() < 0)
        printer.setPageSize(QPageSize(QPageSize::A4));
    QMarginsF margins = printer.pageLayout().margins(QPageLayout::Millimeter);
    // A side is only ever widened: a margin of 5 mm becomes 20 mm, one of 25 mm stays. The bottom
    // margin also has to take the page numbers, which are drawn below the text area.
    margins.setLeft(qMax<qreal>(margins.left(), MinimumMarginMm));
    margins.setTop(qMax<qreal>(margins.top(), MinimumMarginMm));
    margins.setRight(qMax<qreal>(margins.right(), MinimumMarginMm));
    margins.setBottom(qMax<qreal>(margins.bottom(), MinimumMarginMm));
    printer.setPageMargins(margins, QPageLayout::Millimeter);
}

// Both documents are new for each card, so no picture or text is carried over from the card
// before. A card type outside the cases below prints nothing, yet its media are still freed.
void KVPrinter::printCard(KVFileCard& card, QPagedPaintDevice& printer, QPainter* painter, int& rowCounter,
                          bool notLast)
{
    KVPrintDocument question;
    KVPrintDocument answer;
    QMap<QString, KVMedia*> media;
    KVDAOService::getDatabase()->loadAllMediaForFilecard(media, card);
    // The pictures are registered before any HTML is set, so they are known when the text is laid
    // out and its height is measured.
    registerMedia(media, question, answer);
    switch (card.getFilecardType()) {
    case KVConnection::FilecardTypeText:
    case KVConnection::FilecardTypeVocabulary:
        printTextFilecard(&question, &answer, card.getQuestion(), card.getAnswer(), card.getCrib(), printer,
                          painter, rowCounter, RowsPerPage, notLast);
        break;
    case KVConnection::FilecardTypeCloze:
        // A cloze card's gapped text is its answer, as the learn view shows it.
        printTextFilecard(&question, &answer, replaceGaps(card.getAnswer(), false),
                          replaceGaps(card.getAnswer(), true), card.getCrib(), printer, painter, rowCounter,
                          RowsPerPage, notLast);
        break;
    case KVConnection::FilecardTypeMultipleChoice:
        printMCFilecard(&question, &answer, &card, printer, painter, rowCounter, RowsPerPage);
        break;
    }
    // The media loaded for this card belong to this method and are freed once its pages are
    // painted.
    qDeleteAll(media);
}

// Card HTML names its media by these prefixes; a formula is a picture too.
void KVPrinter::registerMedia(const QMap<QString, KVMedia*>& media, KVPrintDocument& question,
                              KVPrintDocument& answer)
{
    // Both documents get every picture: a cloze text appears on both sides, and multiple-choice
    // options of both sides are laid out in the answer document.
    const auto add = [&question, &answer](const QString& name, const QVariant& value) {
        question.registerPicture(name, value);
        answer.registerPicture(name, value);
    };
    for (auto medium = media.cbegin(); medium != media.cend(); ++medium) {
        switch (medium.value()->getType()) {
        case KVConnection::KVMediaTypeImage:
            add(QStringLiteral("kvimage_%1").arg(medium.key()), medium.value()->media());
            add(QStringLiteral("kvformula_%1").arg(medium.key()), medium.value()->media());
            break;
        // Sound and video cannot be shown on paper, so a preview picture stands under the medium's
        // name.
        case KVConnection::KVMediaTypeAudio:
            add(QStringLiteral("kvaudio_%1").arg(medium.key()),
                QImageReader(KVLanguageText::sys(KVTextId::PrintAudioPreview)).read());
            break;
        case KVConnection::KVMediaTypeVideo:
            add(QStringLiteral("kvvideo_%1").arg(medium.key()),
                QImageReader(KVLanguageText::sys(KVTextId::PrintVideoPreview)).read());
            break;
        default:
            break;
        }
    }
}

// Gives the width inside the margins in pixels of the device painted on, which may be the printer
// or the PDF writer. A landscape A4 page with 20 mm margins has 257 mm left, about 728 pixels at
// 72 dpi; its height of 170 mm gives about 482.
int KVPrinter::pageWidth(QPagedPaintDevice& printer)
{
    return printer.pageLayout().paintRectPixels(printer.logicalDpiY()).width();
}

int KVPrinter::pageHeight(QPagedPaintDevice& printer)
{
    return printer.pageLayout().paintRectPixels(printer.logicalDpiY()).height();
}

bool KVPrinter::cribIsPrinted()
{
    QString value;
    KVOptionController::getOptionkey(KVPrintDialog::PrintCribOption, value);
    // Any other stored value, an empty one included, leaves the crib out.
    return value == QLatin1String("1");
}

// The parts are joined as HTML without escaping, with the label as a paragraph of its own. An
// empty first part gives just the label and the part, as printCribForMC() uses it.
QString KVPrinter::withLabelledPart(const QString& html, qint64 labelId, const QString& part)
{
    return html + QStringLiteral("<p>") + KVLanguageText::ui(labelId) + QStringLiteral(": </p>") + part;
}

// Lays both sides out on half-page sheets and takes the page count as the number of rows needed.
// One or two rows are drawn here; more go to printLargeTextFilecard(). The page is turned only
// when a card needs the room, so a short last card is followed by no empty page.
void KVPrinter::printTextFilecard(KVPrintDocument* question, KVPrintDocument* answer, const QString& questionHtml,
                                  const QString& answerHtml, const QString& crib, QPagedPaintDevice& printer,
                                  QPainter* painter, int& rowCounter, int rowsPerPage, bool notLast)
{
    const int width = pageWidth(printer);
    const int rowHeight = pageHeight(printer) / 2;
    // At a width of 728 the column is 314 wide: the question spans 0 to 314 and the answer,
    // starting at 364 + 20, spans 384 to 698.
    const QSizeF columnRow(width / 2 - 50, rowHeight);
    question->setPageSize(columnRow);
    question->setCardHtml(cribIsPrinted() && !crib.isEmpty()
                          ? withLabelledPart(questionHtml, KVTextId::PrintCribLabel, crib)
                          : questionHtml);
    answer->setPageSize(columnRow);
    answer->setCardHtml(answerHtml);
    // The longer side decides, so a question of one row with an answer of two takes two rows.
    const int rows = qMax(question->pageCount(), answer->pageCount());
    if (rows > rowsPerPage) {
        printLargeTextFilecard(question, answer, printer, painter, rowCounter);
        // The long card ends on its last page without turning it, so the page is turned here if
        // another card follows.
        if (notLast)
            printer.newPage();
        rowCounter = 0;
        return;
    }
    // With one row used, a card of two rows gives 3 > 2 and moves to a new page, while a card of
    // one row still fits.
    if (rowCounter + rows > rowsPerPage) {
        printer.newPage();
        rowCounter = 0;
    }
    // A card of two rows is laid out again at full page height; with the half-page size the text
    // would break in the middle of the page.
    if (rows > 1) {
        question->setPageSize(QSizeF(width / 2 - 50, rowHeight * rows));
        answer->setPageSize(QSizeF(width / 2 - 50, rowHeight * rows));
    }
    drawDocument(painter, question, 0, rowHeight * rowCounter);
    drawDocument(painter, answer, width / 2 + m_columnGap, rowHeight * rowCounter);
    rowCounter += rows;
}

// Gives the card pages of its own. rowCounter is passed by value and only tells whether the
// current page is already in use; the caller resets its own counter.
void KVPrinter::printLargeTextFilecard(KVPrintDocument* question, KVPrintDocument* answer, QPagedPaintDevice& printer,
                                       QPainter* painter, int rowCounter)
{
    if (rowCounter != 0)
        printer.newPage();
    const int width = pageWidth(printer);
    const int height = pageHeight(printer);
    question->setPageSize(QSizeF(width / 2 - 50, height));
    answer->setPageSize(QSizeF(width / 2 - 50, height));
    // The pages are counted anew at full height, so three half-page rows may become two pages.
    // When one side is shorter, its remaining pages stay blank but still carry a number.
    const int pages = qMax(question->pageCount(), answer->pageCount());
    for (int page = 1; page <= pages; ++page) {
        printPage(page, painter, question, QRectF(0, 0, width, height));
        printPage(page, painter, answer, QRectF(width / 2 + m_columnGap, 0, width, height));
        printPagenumberQuestion(painter, printer, height, page);
        printPagenumberAnswer(painter, printer, height, page);
        if (page != pages)
            printer.newPage();
    }
}

// Prints the question, then fills page after page with options in both columns. Each side keeps
// its own option index and height, passed by reference, so the columns may finish on different
// pages. The card always starts on a fresh page, and rowCounter is 1 afterwards if the lower half
// is free for a text card.
void KVPrinter::printMCFilecard(KVPrintDocument* question, KVPrintDocument* answer, KVFileCard* card,
                                QPagedPaintDevice& printer, QPainter* painter, int& rowCounter, int rowsPerPage)
{
    m_continuation = false;
    const bool withCrib = cribIsPrinted();
    if (rowCounter != 0) {
        printer.newPage();
        rowCounter = 0;
    }
    const int height = pageHeight(printer);
    question->setPageSize(QSizeF(pageWidth(printer) / 2 - 50, height));
    question->setCardHtml(card->getQuestion());
    const int questionHeight = calculateHeightOfDoc(question);
    int yQ = questionHeight + GapBelowQuestion;
    // The answer column does not repeat the question, so its options start at the top of the page.
    int yA = 0;
    int pageNumber = 1;
    // The gap counts as part of the question: at a height of 482, a question of 460 gives 490 and
    // takes the long path, after which the options start on a new page.
    if (questionHeight + GapBelowQuestion > height) {
        printLargeMCFilecard(question, printer, painter, pageNumber);
        m_continuation = true;
        yQ = yA = 0;
    } else {
        drawDocument(painter, question, 0, 0);
    }
    const int options = card->getOptions().size();
    int questionIndex = 0;
    int answerIndex = 0;
    bool questionNumbered = false;
    bool answerNumbered = false;
    // Each pass lets both columns go on until their next option no longer fits. An option left
    // over is tried again on a fresh page in the next pass.
    while (questionIndex < options || answerIndex < options) {
        yQ += GapBeforeQuestionPass;
        printAnswersOnQuestionSide(printer, painter, card, questionIndex, yQ, answer, pageNumber);
        // The answer column starts at the top of its page even in the first pass, unlike the
        // question column below a short question. An option too tall for it must therefore be
        // split at once.
        m_continuation = true;
        printAnswersOnAnswerSide(printer, painter, card, answerIndex, yA, answer, pageNumber);
        if (questionIndex < options || answerIndex < options) {
            printPagenumberQuestion(painter, printer, height, pageNumber);
            printPagenumberAnswer(painter, printer, height, pageNumber);
            // A column that is complete here gets no number on the later pages. If the questions
            // end on page 1 and the answers on page 2, only the answer column of page 2 is
            // numbered.
            questionNumbered = questionIndex == options;
            answerNumbered = answerIndex == options;
            ++pageNumber;
            printer.newPage();
            yQ = yA = 0;
            // Without this, an option taller than a page would be put off again on every new page
            // and the loop would never end.
            m_continuation = true;
        } else if (pageNumber != 1) {
            // On the last page the number stands right below the column's content instead of at
            // the foot of the page. A card that fits on page 1 gets no number at all.
            if (!questionNumbered)
                printPagenumberQuestion(painter, printer, yQ, pageNumber);
            if (!answerNumbered)
                printPagenumberAnswer(painter, printer, yA, pageNumber);
            questionNumbered = answerNumbered = true;
        }
    }
    if (!card->getCrib().isEmpty() && withCrib)
        printCribForMC(question, printer, painter, rowCounter, rowsPerPage, yQ, pageNumber, card->getCrib());
    // The taller column decides. Only a text card can use the free lower half, because a
    // multiple-choice card turns a page that is in use.
    if (qMax(yQ, yA) <= height / 2) {
        ++rowCounter;
    } else {
        rowCounter = 0;
        printer.newPage();
    }
}

// Prints a long question or crib in the left column and leaves the printer on a new page, with
// pageNumber belonging to that page: two pages starting at 1 are numbered 1 and 2, and 3 is handed
// back.
void KVPrinter::printLargeMCFilecard(KVPrintDocument* document, QPagedPaintDevice& printer, QPainter* painter,
                                     int& pageNumber)
{
    const int width = pageWidth(printer);
    const int height = pageHeight(printer);
    document->setPageSize(QSizeF(width / 2 - 50, height));
    const int pages = document->pageCount();
    for (int page = 1; page <= pages; ++page) {
        printPage(page, painter, document, QRectF(0, 0, width, height));
        printPagenumberQuestion(painter, printer, height, pageNumber);
        printer.newPage();
        ++pageNumber;
    }
}

// Draws options below yQ until one no longer fits, leaving optionIndex at the first one not drawn.
// The scratch document is overwritten for each option, and its width has to be set before
// measuring, since the line breaks depend on it.
void KVPrinter::printAnswersOnQuestionSide(QPagedPaintDevice& printer, QPainter* painter, KVFileCard* card,
                                           int& optionIndex, int& yQ, KVPrintDocument* scratch, int& pageNumber)
{
    const int width = pageWidth(printer);
    const int height = pageHeight(printer);
    const QList<KVMultipleChoiceOption*>& options = card->getOptions();
    while (optionIndex < options.size()) {
        const int top = yQ;
        scratch->setPageSize(QSizeF(width / 2 - 150, height));
        scratch->setCardHtml(options.at(optionIndex)->getAnswer());
        yQ += calculateHeightOfDoc(scratch);
        // The option does not fit although it starts at the top of a page, so waiting for another
        // page would not help and it is split.
        if (m_continuation && yQ > height) {
            printTooLargeMCAnswerQuestion(scratch, printer, painter, pageNumber);
            if (optionIndex != options.size() - 1)
                printer.newPage();
            yQ = 0;
            ++optionIndex;
            continue;
        }
        // The index stays unchanged, so this option is the first one of the next pass. At a height
        // of 482, an option of 120 starting at 400 ends at 520 and is put off.
        if (yQ > height) {
            m_continuation = false;
            return;
        }
        m_continuation = false;
        // The box is empty here whatever the option is, so the question side does not give the
        // answer away. It takes the 10 pixels left of the text.
        drawBox(painter, 0, top + m_markOffset, false);
        ++optionIndex;
        drawDocument(painter, scratch, 10, top);
        // The gap is added after the fit test, so it never pushes the option just drawn to another
        // page.
        yQ += GapAfterQuestionOption;
    }
}

// Works like the question side in the right column, but adds the explanation to the measured text
// and ticks the right options. The heights of the two sides can thus differ, and the options need
// not line up.
void KVPrinter::printAnswersOnAnswerSide(QPagedPaintDevice& printer, QPainter* painter, KVFileCard* card,
                                         int& optionIndex, int& yA, KVPrintDocument* scratch, int& pageNumber)
{
    const int width = pageWidth(printer);
    const int height = pageHeight(printer);
    const QList<KVMultipleChoiceOption*>& options = card->getOptions();
    while (optionIndex < options.size()) {
        const KVMultipleChoiceOption* option = options.at(optionIndex);
        const int top = yA;
        scratch->setPageSize(QSizeF(width / 2 - 150, height));
        scratch->setCardHtml(option->getExplanation().isEmpty()
                             ? option->getAnswer()
                             : withLabelledPart(option->getAnswer(), KVTextId::PrintExplanationLabel,
                                                option->getExplanation()));
        yA += calculateHeightOfDoc(scratch);
        if (m_continuation && yA > height) {
            printTooLargeMCAnswerAnswer(scratch, printer, painter, option->isTrue(), pageNumber);
            printer.newPage();
            yA = 0;
            ++optionIndex;
            continue;
        }
        if (yA > height) {
            m_continuation = false;
            return;
        }
        m_continuation = false;
        drawBox(painter, width / 2 + m_columnGap, top + m_markOffset, option->isTrue());
        ++optionIndex;
        drawDocument(painter, scratch, width / 2 + 30, top);
        yA += GapAfterAnswerOption;
    }
}

// Splits one option over several pages at the wider column size, numbering each page. The box
// stands only on the first page, and pageNumber ends one past the last page printed.
void KVPrinter::printTooLargeMCAnswerQuestion(KVPrintDocument* document, QPagedPaintDevice& printer, QPainter* painter,
                                              int& pageNumber)
{
    const int width = pageWidth(printer);
    const int height = pageHeight(printer);
    document->setPageSize(QSizeF(width / 2 - 50, height));
    const int pages = document->pageCount();
    drawBox(painter, 0, 0, false);
    for (int page = 1; page <= pages; ++page) {
        printPage(page, painter, document, QRectF(20, 0, width, height));
        printPagenumberQuestion(painter, printer, height, pageNumber);
        ++pageNumber;
        if (page != pages)
            printer.newPage();
    }
}

void KVPrinter::printTooLargeMCAnswerAnswer(KVPrintDocument* document, QPagedPaintDevice& printer, QPainter* painter,
                                            bool right, int& pageNumber)
{
    const int width = pageWidth(printer);
    const int height = pageHeight(printer);
    document->setPageSize(QSizeF(width / 2 - 50, height));
    const int pages = document->pageCount();
    // The tick is drawn once, beside the start of the option; the text begins 10 pixels right of
    // the box on every page.
    drawBox(painter, width / 2 + m_columnGap, 0, right);
    for (int page = 1; page <= pages; ++page) {
        printPage(page, painter, document, QRectF(width / 2 + 40, 0, width, height));
        printPagenumberAnswer(painter, printer, height, pageNumber);
        ++pageNumber;
        if (page != pages)
            printer.newPage();
    }
}

// Prints the crib in the question column: below the options if it fits, on a page of its own if
// not, and over several pages if it is taller than one. The question document can be reused
// because the question is already painted.
void KVPrinter::printCribForMC(KVPrintDocument* question, QPagedPaintDevice& printer, QPainter* painter, int rowCounter,
                               int rowsPerPage, int& yQ, int pageNumber, const QString& crib)
{
    const int height = pageHeight(printer);
    const int top = (height / rowsPerPage) * rowCounter + yQ + m_markOffset;
    question->setCardHtml(withLabelledPart(QString(), KVTextId::PrintCribLabel, crib));
    const int cribHeight = calculateHeightOfDoc(question);
    yQ += cribHeight;
    if (cribHeight > height) {
        printer.newPage();
        printLargeMCFilecard(question, printer, painter, pageNumber);
        return;
    }
    if (yQ < height) {
        drawDocument(painter, question, 0, top);
        if (pageNumber != 1)
            printPagenumberQuestion(painter, printer, yQ, pageNumber);
        return;
    }
    printer.newPage();
    ++pageNumber;
    yQ = 0;
    drawDocument(painter, question, 0, m_markOffset);
    if (pageNumber != 1)
        printPagenumberQuestion(painter, printer, cribHeight, pageNumber);
}

// Shows one page of a document by shifting the whole text up and clipping to that page's strip.
// For page 3 at a height of 500 the text moves up by 1000 and the clip keeps 1000 to 1500. The
// clip is set after the shift and so uses the document's own coordinates.
void KVPrinter::printPage(int pageIndex, QPainter* painter, const KVPrintDocument* document, const QRectF& body)
{
    painter->save();
    painter->translate(body.left(), body.top() - (pageIndex - 1) * body.height());
    const QRectF view(0, (pageIndex - 1) * body.height(), body.width(), body.height());
    painter->setClipRect(view);
    QAbstractTextDocumentLayout::PaintContext context;
    context.clip = view;
    // The default palette follows the application, so black is set to keep the text readable on
    // paper under a dark colour scheme.
    context.palette.setColor(QPalette::Text, Qt::black);
    document->documentLayout()->draw(painter, context);
    painter->restore();
}

// The text is right-aligned, so the band's width decides the column: it ends 20 pixels before the
// middle here and at the right edge for the answer. With y at the page height it lies in the
// bottom margin.
void KVPrinter::printPagenumberQuestion(QPainter* painter, QPagedPaintDevice& printer, int y, int number)
{
    printPagenumber(painter, QRect(0, y, pageWidth(printer) / 2 - 20, BandHeight), number);
}

void KVPrinter::printPagenumberAnswer(QPainter* painter, QPagedPaintDevice& printer, int y, int number)
{
    printPagenumber(painter, QRect(0, y, pageWidth(printer), BandHeight), number);
}

void KVPrinter::printPagenumber(QPainter* painter, const QRect& band, int number)
{
    painter->save();
    painter->drawText(band, Qt::AlignRight | Qt::AlignVCenter,
                      KVLanguageText::ui(KVTextId::PrintPageLabel) + QStringLiteral(" %1").arg(number));
    painter->restore();
}

// Adds up the heights of the text blocks at the current page width, so the page size has to be set
// first. The sum is cut to whole pixels at each step: two blocks of 10.6 give 10, then 20.
int KVPrinter::calculateHeightOfDoc(KVPrintDocument* document)
{
    int height = 0;
    QAbstractTextDocumentLayout* layout = document->documentLayout();
    for (QTextFrame::iterator child = document->rootFrame()->begin(); !child.atEnd(); ++child) {
        // The iterator also stops at child frames, where there is no block whose height could be
        // asked for.
        if (child.currentBlock().isValid())
            height = static_cast<int>(height + layout->blockBoundingRect(child.currentBlock()).height());
    }
    return height;
}

// Draws the whole document without clipping, so it suits only text known to fit; longer text goes
// through printPage().
void KVPrinter::drawDocument(QPainter* painter, KVPrintDocument* document, int x, int y)
{
    painter->save();
    painter->translate(x, y);
    document->drawContents(painter);
    painter->restore();
}

void KVPrinter::drawBox(QPainter* painter, int x, int y, bool ticked)
{
    painter->save();
    painter->translate(x, y);
    painter->drawRect(0, 0, 10, 10);
    if (ticked) {
        painter->drawLine(0, 5, 5, 10);
        painter->drawLine(5, 10, 10, 0);
    }
    painter->restore();
}
