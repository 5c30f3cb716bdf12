#pragma once

#include <memory>

#include <QChar>
#include <QFont>
#include <QObject>
#include <QString>
#include <QStringList>

#include "KVCSVDataRow.h"
#include "KVCardPlainTexts.h"
#include "KVLesson.h"

class KVCategory;
class KVFileCard;
class KVTransactionScope;
class QFile;

// Turns one CSV card file into one new lesson of a category: records of two
// or three columns become text cards, records of four or more multiple-choice
// cards. The lesson and its cards are stored in one transaction, record by
// record in slices while a progress dialog keeps the window painted; every
// failure throws KVException and a cancel returns false, both leaving neither
// the lesson nor any card behind.
class KVCsvFileImporter : public QObject
{
    Q_OBJECT

public:
    // Larger files are refused unread; larger answer counts refused by line.
    static constexpr qint64 MaximumFileSize = 100 * 1024 * 1024;
    static constexpr int MaximumAnswerCount = 100;

    KVCsvFileImporter(QFile& file, QObject* parent = nullptr);

    void setDelimiterInCSV(const QChar& delimiter);
    // The codec name as Latin-1; empty keeps the default (a UTF BOM, else the locale's).
    void setEncodingForCSV(const QString& encoding);
    void setExplanationIsAttached(bool attached);
    void setFont(const QFont& font);
    // Records ended so far in the current run, blank ones included.
    qint64 getCurrentLine() const;

    // False when the user cancelled the import in its progress dialog.
    bool import(KVCategory* category, const QString& lessonName);

    static QString fromPlainToHtml(const QString& text, const QFont& font);

    // How long one slice of batches may keep the window waiting; a slice
    // always stores one batch at least, so 0 stores one batch a slice.
    static void setSliceMilliseconds(int milliseconds);
    static int defaultSliceMilliseconds();

signals:
    void signalImportComplete(const KVLesson* importedLesson, const QStringList& messages);

private:
    static int s_sliceMilliseconds;

    enum class ColumnEnd { Delimiter, Record, Text };
    enum class Outcome { Stored, Cancelled, Failed };

    QString readText();
    QString decode(const QByteArray& bytes) const;
    void startScan(const QString& text);
    std::unique_ptr<KVCSVDataRow> nextRow();
    int scannedThousandths() const;
    int parseColumnCSVMode1(const QString& text, int position, QString& column, ColumnEnd& end);
    int parseColumnCSVMode2(const QString& text, int position, QString& column, ColumnEnd& end);
    int skipLineEnd(const QString& text, int position);
    std::unique_ptr<KVCSVDataRow> finishRecord(QStringList& columns);
    std::unique_ptr<KVCSVDataRow> parseColumnList(const QStringList& columns);
    int answerCount(const QStringList& columns, int index, const QString& separator);
    void addOptions(KVCSVDataRow& row, const QStringList& columns, int& index, int count, bool right) const;
    Outcome storeLesson(KVCategory& category, KVLesson& lesson);
    bool storeCardsInSlices(KVLesson& lesson, KVTransactionScope& import);
    bool storeSlice(KVLesson& lesson, KVTransactionScope& import);
    bool storeBatch(KVLesson& lesson, KVTransactionScope& import);
    void throwAway(KVCategory& category, KVLesson& lesson);
    KVFileCard* storeIt(KVLesson& lesson, KVCSVDataRow& row) const;
    static KVCardPlainTexts plainTextsOf(const KVCSVDataRow& row, const KVFileCard& card);

    static const QStringList& htmlAroundBody(const QFont& font);
    static QString sideHtml(const QString& body, const QFont& font);
    static bool escapeSequenceBegins(QChar first, QChar second);
    bool columnEndMode1(QChar first, QChar second) const;
    static bool columnEnds(QChar first, QChar second);
    static bool charsMarkEndOfDataRecordMode2(QChar first, QChar second);
    static bool charIsLinefeed(QChar character);
    static bool charIsCarriageReturn(QChar character);

    QFile& m_file;
    QString m_encoding;
    QChar m_delimiter = QLatin1Char(';');
    QFont m_font;
    QStringList m_messages;
    // The text being scanned, where the scan stands and whether a column follows there.
    QString m_content;
    int m_position = 0;
    bool m_columnFollows = false;
    // Cards stored in the current run; the batches in memory are released as they go.
    int m_storedCards = 0;
    bool m_storeFailed = false;
    qint64 m_currentLine = 0;
    // Lines of the file as an editor counts them, to name where a quote opened.
    qint64 m_physicalLine = 1;
    bool m_explanationAttached = true;
};
