// The card text editor on an encrypted database, each figure beside its
// baseline of the same run (medians of five runs):
// - opening and storing a side with 50 pictures (PNG and JPEG, 800 x 600) and
//   20 formulas (SVG media): the container's card set, setHtml, toHtml and the
//   answer stored, beside (a) QTextDocument::setHtml plus toHtml of the same
//   HTML and (b) (a) plus reading the card's 70 media rows raw with the
//   statements our container runs when the card is set (the card's media,
//   and each medium's card cloud id), decoding the bytes read at their shown
//   size with QImageReader on the thread pool, as the editor does, and one
//   raw SQLCipher store of the rows our store writes (card, learning states,
//   statistics, media marks), on connections opened before the clock;
//   the media rows carry no pending change, as after a synchronisation (a
//   stored card marks its media changed, and the next container that loads
//   them stores each again at its first save: printed on its own);
// - typing 1,000 keys through Qt Test into a 100 KB side holding 50 objects,
//   per key, beside the same keys in a plain QTextEdit holding the same
//   document without objects; then the vocabulary formatting that follows the
//   100 ms pause, on its own.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTextDocument>
#include <QTextEdit>
#include <QUuid>
#include <QVector>

#include "KVBenchCardMedia.h"
#include "KVBenchRawDatabase.h"
#include "KVBenchSetUp.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVFileCard.h"
#include "KVLanguageText.h"
#include "KVMedia.h"
#include "KVMediaContainer.h"
#include "KVSettingsService.h"
#include "KVTextEdit.h"
#include "KVUser.h"
#include "KVUserController.h"
#include "KVUserSettingsService.h"
#include "texts/dao-cards.h"
#include "texts/database.h"

namespace {

using namespace KVBenchCardMedia;

const QString Key = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
const QString User = QStringLiteral("bench@example.org");
const int Pictures = 50;
const int Formulas = 20;
const int Keys = 1000;
const char* const MarkMediaSynchronised = "UPDATE KVMedia SET changed = 0";

KVDatabase* facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

// The media rows of the card and the side that shows them, 200 x 150 each.
QString storeMedia(KVFileCard& card, QList<QByteArray>& media)
{
    QString html = QStringLiteral("<p>Pictures and formulas:</p><p>");
    for (int index = 0; index < Pictures + Formulas; ++index) {
        const bool svg = index >= Pictures;
        const char* format = svg ? "svg" : (index % 2 ? "jpg" : "png");
        const QString name = QUuid::createUuid().toString(QUuid::WithoutBraces) + "." + format;
        const QByteArray bytes = svg ? formula(index) : photo(index, index % 2 ? "JPG" : "PNG");
        KVMedia row;
        row.setMedianame(name);
        row.setType(KVConnection::KVMediaTypeImage);
        row.setFKFilecard(card.getID());
        row.setData(bytes);
        if (svg)
            row.setLatexFormula(QStringLiteral("x^%1 + y").arg(index));
        kvBenchRequire(facade()->storeMedia(row, true), "storeMedia");
        media.append(bytes);
        html += QStringLiteral("Item %1 <img src=\"kvimage_%2\" width=\"217\" height=\"167\" /> ")
                    .arg(index)
                    .arg(name);
    }
    return html + QStringLiteral("</p>");
}

// The card's media read as our container reads them when the card is set:
// the card's media rows, every column read, and for each row its card's
// cloud id; the statements prepared once on the baseline's connection, which
// is open before the clock, as our driver keeps its statements.
class RawMediaRead
{
public:
    RawMediaRead(sqlite3* connection, int cardId)
        : m_connection(connection)
        , m_media(prepare(KVLanguageText::sys(KVTextId::SqlSelectMediaOfCard)))
        , m_cardCloudId(prepare(KVLanguageText::sys(KVTextId::SqlSelectCloudIdOfRow).arg(QStringLiteral("KVFileCard"))))
    {
        sqlite3_bind_int(m_media, 1, cardId);
    }
    ~RawMediaRead()
    {
        sqlite3_finalize(m_media);
        sqlite3_finalize(m_cardCloudId);
    }
    RawMediaRead(const RawMediaRead&) = delete;
    RawMediaRead& operator=(const RawMediaRead&) = delete;

    // The bytes of each medium.
    QList<QByteArray> read()
    {
        QList<QByteArray> media;
        while (sqlite3_step(m_media) == SQLITE_ROW) {
            KVBenchRawDatabase::readColumnsByType(m_media);
            media.append(QByteArray(static_cast<const char*>(sqlite3_column_blob(m_media, 1)),
                                    sqlite3_column_bytes(m_media, 1)));
            sqlite3_bind_int64(m_cardCloudId, 1, sqlite3_column_int64(m_media, 9));
            while (sqlite3_step(m_cardCloudId) == SQLITE_ROW)
                KVBenchRawDatabase::readColumnsByType(m_cardCloudId);
            sqlite3_reset(m_cardCloudId);
        }
        sqlite3_reset(m_media);
        return media;
    }

private:
    sqlite3_stmt* prepare(const QString& text)
    {
        sqlite3_stmt* statement = nullptr;
        sqlite3_prepare_v2(m_connection, text.toUtf8().constData(), -1, &statement, nullptr);
        return statement;
    }

    sqlite3* m_connection;
    sqlite3_stmt* m_media;
    sqlite3_stmt* m_cardCloudId;
};

void printFigure(const char* what, double ours, const char* baseline, double raw)
{
    std::printf("%-34s ours %9.2f ms   %-36s %9.2f ms   ratio %5.2f\n", what, ours, baseline, raw, ours / raw);
}

void markMediaSynchronised()
{
    QSqlQuery(QSqlDatabase::database(facade()->connectionName())).exec(QString::fromLatin1(MarkMediaSynchronised));
}

void benchOpenAndStore(const QString& path, KVFileCard& card)
{
    QList<QByteArray> media;
    const QString html = storeMedia(card, media);
    QVector<double> opening;
    const auto openAndStore = [&] {
        QElapsedTimer open;
        open.start();
        KVMediaContainer container;
        container.setCurrentFileCard(&card);
        KVTextEdit editor;
        editor.setContainerWidget(&container);
        editor.setTextEditType(KVConnection::KVTextEditTypeAnswer);
        editor.setFilecard(&card);
        editor.setHtml(html);
        opening.append(open.nsecsElapsed() / 1e6);
        container.fileCardAnswerChanged(editor.toHtml(), {});
    };
    const double ours = medianOf(openAndStore, markMediaSynchronised);
    const double openingTime = median(opening);
    const double unsynchronised = medianOf(openAndStore);
    const double markup = medianOf([&] {
        QTextDocument document;
        document.setHtml(html);
        document.toHtml();
    });
    RawCardStore rawStore(path, Key, card.getID());
    RawMediaRead rawMedia(rawStore.connection(), card.getID());
    int mediaRead = 0;
    const double withMedia = medianOf(
        [&] {
            const QList<QByteArray> read = rawMedia.read();
            mediaRead = read.size();
            QTextDocument document;
            document.setHtml(html);
            decodeMedia(read);
            rawStore.store(document.toHtml());
        },
        // Each side marks the media on its own connection, so that each finds its own cache as the mark left it.
        [&] { sqlite3_exec(rawStore.connection(), MarkMediaSynchronised, nullptr, nullptr, nullptr); });
    if (mediaRead != media.size())
        std::fprintf(stderr, "the baseline read %d media of %d\n", mediaRead, int(media.size()));
    std::printf("Side with %d pictures (800 x 600) and %d formulas:\n", Pictures, Formulas);
    printFigure("open and store", ours, "(a) document setHtml + toHtml", markup);
    printFigure("open and store", ours, "(b) (a) + media read, decode, store", withMedia);
    std::printf("%-34s ours %9.2f ms   (goal under 300 ms)\n", "opening (card set + setHtml)", openingTime);
    std::printf("%-34s ours %9.2f ms   (its 70 media stored again)\n", "open and store, media unsynchronised",
                unsynchronised);
}

// About 100 KB of text with an object every 2 KB.
QString largeSide(const QList<QString>& names, bool withObjects)
{
    QString html;
    const QString sentence = QStringLiteral("The quick brown fox jumps over the lazy dog near the river bank. ");
    for (int part = 0; part < Pictures; ++part) {
        html += QStringLiteral("<p>") + sentence.repeated(31) + QStringLiteral("</p>");
        if (withObjects)
            html += QStringLiteral("<p><img src=\"kvimage_%1\" width=\"57\" height=\"47\" /></p>").arg(names.at(part));
    }
    return html;
}

double typeKeys(QTextEdit& editor)
{
    editor.resize(800, 600);
    editor.show();
    kvBenchRequire(QTest::qWaitForWindowExposed(&editor), "editor shown");
    editor.setFocus();
    QTextCursor cursor = editor.textCursor();
    cursor.setPosition(editor.document()->characterCount() / 2);
    editor.setTextCursor(cursor);
    editor.ensureCursorVisible();
    QApplication::processEvents();
    QElapsedTimer timer;
    timer.start();
    for (int key = 0; key < Keys; ++key) {
        QTest::keyClick(&editor, char('a' + key % 26));
        QApplication::processEvents();
    }
    return timer.nsecsElapsed() / 1e6 / Keys;
}

void benchTyping(KVFileCard& card)
{
    QList<QString> names;
    for (int index = 0; index < Pictures; ++index) {
        KVMedia row;
        row.setMedianame(QUuid::createUuid().toString(QUuid::WithoutBraces) + ".png");
        row.setType(KVConnection::KVMediaTypeImage);
        row.setFKFilecard(card.getID());
        row.setData(photo(index, "PNG"));
        kvBenchRequire(facade()->storeMedia(row, true), "storeMedia");
        names.append(row.getMediaName());
    }
    KVMediaContainer container;
    container.setCurrentFileCard(&card);
    QVector<double> ours;
    QVector<double> plain;
    double vocabulary = 0;
    for (int run = 0; run < Runs; ++run) {
        {
            KVTextEdit editor;
            editor.setContainerWidget(&container);
            editor.setFilecard(&card);
            editor.setHtml(largeSide(names, true));
            ours.append(typeKeys(editor));
            card.setFilecardType(KVConnection::FilecardTypeVocabulary);
            QElapsedTimer timer;
            timer.start();
            editor.slotTimedOut();
            vocabulary = std::max(vocabulary, timer.nsecsElapsed() / 1e6);
            card.setFilecardType(KVConnection::FilecardTypeText);
        }
        QTextEdit baseline;
        baseline.setHtml(largeSide(names, false));
        plain.append(typeKeys(baseline));
    }
    std::printf("Typing %d keys into a side of %d characters with %d objects:\n", Keys,
                largeSide(names, false).size(), Pictures);
    printFigure("per key", median(ours), "plain QTextEdit, no objects, per key", median(plain));
    std::printf("%-34s ours %9.2f ms   (once, after the 100 ms pause; slowest of %d)\n", "vocabulary formatting",
                vocabulary, Runs);
}

} // namespace

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QApplication application(argc, argv);
    KVSettingsService::addUser(User, QUuid::createUuid());
    KVUserSettingsService::setRegId(User, QStringLiteral("registration-1"));
    KVUserController::instance()->getCurrentUser()->setName(User);
    const QString path = home.path() + QStringLiteral("/editor.bdb");
    facade()->setOptimizationsEnabled(true);
    facade()->initDatabaseConnectionPrivate(path, Key);
    facade()->createTables();
    facade()->updateDatabase();
    QSqlQuery(QSqlDatabase::database(facade()->connectionName()))
        .exec(QStringLiteral("INSERT INTO KVLesson (id, title, fk_category) VALUES (1, 'L', 1)"));
    KVFileCard card;
    kvBenchRequire(facade()->storeFilecard(&card, 1, false), "storeFilecard");
    benchOpenAndStore(path, card);
    KVFileCard typed;
    kvBenchRequire(facade()->storeFilecard(&typed, 1, false), "storeFilecard");
    if (qEnvironmentVariableIsEmpty("KV_BENCH_OPEN_ONLY"))
        benchTyping(typed);
    facade()->closeDatabaseConnection();
    return 0;
}
