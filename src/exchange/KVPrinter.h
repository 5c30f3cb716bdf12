#pragma once

#include <QList>
#include <QMap>
#include <QObject>
#include <QRectF>
#include <QString>

class KVFileCard;
class KVMedia;
class KVPrinterSource;
class QPagedPaintDevice;
class QPainter;
class QPrinter;
class KVPrintDocument;
class QWidget;

// Puts file cards on landscape pages in two columns, the question left and
// the answer right. Short cards share a page two at a time, long ones run
// over numbered pages; multiple-choice options print with empty boxes on the
// question side and ticked ones for the right answers on the answer side.
// Cloze cards print like text cards: a blank line per gap in the question,
// the answers in place in the answer.
class KVPrinter : public QObject
{
    Q_OBJECT

public:
    explicit KVPrinter(QObject* parent = nullptr);

    void print(QList<KVFileCard*> cards, QWidget* parent);

private:
    static KVPrinterSource* printerSource();
    static void tellNotPrinted(const QString& reason, const QString& message);
    static void setUpPage(QPrinter& printer);
    static void registerMedia(const QMap<QString, KVMedia*>& media, KVPrintDocument& question,
                              KVPrintDocument& answer);
    void printCard(KVFileCard& card, QPagedPaintDevice& printer, QPainter* painter, int& rowCounter, bool notLast);

    void printTextFilecard(KVPrintDocument* question, KVPrintDocument* answer, const QString& questionHtml,
                           const QString& answerHtml, const QString& crib, QPagedPaintDevice& printer,
                           QPainter* painter, int& rowCounter, int rowsPerPage, bool notLast);
    void printLargeTextFilecard(KVPrintDocument* question, KVPrintDocument* answer, QPagedPaintDevice& printer,
                                QPainter* painter, int rowCounter);
    void printMCFilecard(KVPrintDocument* question, KVPrintDocument* answer, KVFileCard* card,
                         QPagedPaintDevice& printer, QPainter* painter, int& rowCounter, int rowsPerPage);
    void printLargeMCFilecard(KVPrintDocument* document, QPagedPaintDevice& printer, QPainter* painter,
                              int& pageNumber);
    void printAnswersOnQuestionSide(QPagedPaintDevice& printer, QPainter* painter, KVFileCard* card, int& optionIndex,
                                    int& yQ, KVPrintDocument* scratch, int& pageNumber);
    void printAnswersOnAnswerSide(QPagedPaintDevice& printer, QPainter* painter, KVFileCard* card, int& optionIndex,
                                  int& yA, KVPrintDocument* scratch, int& pageNumber);
    void printTooLargeMCAnswerQuestion(KVPrintDocument* document, QPagedPaintDevice& printer, QPainter* painter,
                                       int& pageNumber);
    void printTooLargeMCAnswerAnswer(KVPrintDocument* document, QPagedPaintDevice& printer, QPainter* painter,
                                     bool right, int& pageNumber);
    void printCribForMC(KVPrintDocument* question, QPagedPaintDevice& printer, QPainter* painter, int rowCounter,
                        int rowsPerPage, int& yQ, int pageNumber, const QString& crib);
    static void printPage(int pageIndex, QPainter* painter, const KVPrintDocument* document, const QRectF& body);
    static void printPagenumberQuestion(QPainter* painter, QPagedPaintDevice& printer, int y, int number);
    static void printPagenumberAnswer(QPainter* painter, QPagedPaintDevice& printer, int y, int number);
    static int calculateHeightOfDoc(KVPrintDocument* document);

    static void drawDocument(QPainter* painter, KVPrintDocument* document, int x, int y);
    static void drawBox(QPainter* painter, int x, int y, bool ticked);
    static void printPagenumber(QPainter* painter, const QRect& band, int number);
    static int pageWidth(QPagedPaintDevice& printer);
    static int pageHeight(QPagedPaintDevice& printer);
    static bool cribIsPrinted();
    static QString withLabelledPart(const QString& html, qint64 labelId, const QString& part);

    int m_columnGap;
    bool m_continuation;
    int m_markOffset;
};
