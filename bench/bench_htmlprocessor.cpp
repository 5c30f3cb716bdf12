// Card HTML conversion: the cleaning step and every text step over long runs
// of letters, blanks and digits (linear growth), the first download of
// 10,000 cards of each type (the server's reply read by the program's card
// reader, sides converted, the cards stored) beside the same work with the
// raw libraries, the first upload of as many, then conversions per second
// of card sides between the editor's form and the server form, beside a
// QTextDocument setHtml/toHtml round trip of the same side, and the gain of
// skipping the formula steps on sides without formulas.

#include <cstdio>
#include <functional>
#include <memory>

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPair>
#include <QRegExp>
#include <QRegularExpression>
#include <QSet>
#include <QSqlQuery>
#include <QString>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QVector>
#include <QtConcurrent/QtConcurrentMap>

#include "KVAnswerInputItem.h"
#include "KVBenchRawDatabase.h"
#include "KVCardSideForm.h"
#include "KVDatabase.h"
#include "KVDatabaseFactory.h"
#include "KVFileCard.h"
#include "KVFilecardDao.h"
#include "KVFormulaMediaStore.h"
#include "KVHashMapID.h"
#include "KVHtmlProcessor.h"
#include "KVJsonParser.h"
#include "KVMedia.h"
#include "KVMultipleChoiceOption.h"

namespace {

// Every formula image of the corpus names this one medium.
class KVBenchMediaStore : public KVFormulaMediaStore
{
public:
    bool storeMedia(KVMedia*) override { return true; }
    bool loadMediaByMediaName(KVMedia& media, const QString&, bool) override
    {
        media.setLatexFormula(QStringLiteral("\\frac{a}{b}+x^2"));
        return true;
    }
};

struct KVBenchSide
{
    QString kind;
    int kibibytes;
    bool isVocab;
    QString local;
    QString server;
};

QString paragraphOf(const QString& kind, int index)
{
    const QString number = QString::number(index);
    if (kind == QLatin1String("plain"))
        return QStringLiteral("<p>Satz %1 eines einfachen Lerntextes ohne Auszeichnung.</p>").arg(number);
    if (kind == QLatin1String("formatted"))
        return QStringLiteral("<p style=\"margin-left:40px\"><b>fett %1</b> <i>kursiv</i> "
                              "<span style=\"font-size:18pt; font-family:'Times New Roman'\">groß</span></p>")
            .arg(number);
    if (kind == QLatin1String("cloze"))
        return QStringLiteral("<p>Lücke %1: <img src=\"input_3f2b8c1e-9a4d-4e7b-8c21-5d6e7f80%2_Antwort\" /> ok</p>")
            .arg(number)
            .arg(index % 10000, 4, 10, QLatin1Char('0'));
    if (kind == QLatin1String("formula"))
        return QStringLiteral("<p>Formel %1: <img src=\"kvformula_f%1.svg\" width=\"97\" height=\"57\" /></p>").arg(number);
    return QStringLiteral("<p>das Wort %1</p>").arg(number);
}

// The paragraphs of a side as exchange files from other programs bring
// them, without document or body.
QString fragmentSide(const QString& kind, int kibibytes)
{
    QString fragment;
    for (int index = 0; fragment.size() < kibibytes * 1024; ++index)
        fragment += paragraphOf(kind, index);
    return fragment;
}

QString documentOf(const QString& fragment)
{
    QTextDocument document;
    document.setHtml(fragment);
    return document.toHtml();
}

QString localSide(const QString& kind, int kibibytes)
{
    return documentOf(fragmentSide(kind, kibibytes));
}

// Replaced in each downloaded side by a number of its own.
const QString SideMark = QStringLiteral("Seitenmarke");

QVector<KVBenchSide> corpus(KVHtmlProcessor* processor)
{
    QVector<KVBenchSide> sides;
    for (const QString kind : {"plain", "formatted", "cloze", "formula", "vocabulary"}) {
        for (int kibibytes : {1, 10, 100}) {
            KVBenchSide side{kind, kibibytes, kind == QLatin1String("vocabulary"), localSide(kind, kibibytes), {}};
            side.server = side.local;
            processor->cleanupDirtyHtml(side.server, side.isVocab, true);
            sides << side;
        }
    }
    return sides;
}

int repetitionsFor(int kibibytes)
{
    return kibibytes >= 100 ? 4 : 12;
}

double perSecond(int repetitions, const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    for (int repetition = 0; repetition < repetitions; ++repetition)
        work();
    return repetitions * 1000.0 / qMax<qint64>(1, clock.elapsed());
}

double millisecondsPerRun(int repetitions, const std::function<void()>& work)
{
    QElapsedTimer clock;
    clock.start();
    for (int repetition = 0; repetition < repetitions; ++repetition)
        work();
    return clock.nsecsElapsed() / 1e6 / repetitions;
}

// The cleaning step over one paragraph of a long run of letters (a DNA
// sequence, a word list without blanks), beside a plain replace of a fixed
// text over the same input. Linear growth keeps the ratio flat.
void benchCleaningOfLetters(KVHtmlProcessor* processor)
{
    std::printf("%-22s %10s %12s %8s\n", "cleaning step, letters", "ms", "replace ms", "ratio");
    for (int kibibytes : {10, 100, 1024}) {
        const QString letters = QStringLiteral("<p style=\"margin-top:0px;\">%1</p>")
                                    .arg(QString(kibibytes * 1024, QLatin1Char('g')));
        const int repetitions = kibibytes >= 1024 ? 3 : 10;
        const double cleaning = millisecondsPerRun(repetitions, [&]() {
            QString html = letters;
            processor->traverseToClean(html);
        });
        const double replace = millisecondsPerRun(repetitions, [&]() {
            QString html = letters;
            html.replace(QLatin1String("margin-top:0px;"), QString());
        });
        std::printf("%15d KiB %10.2f %12.3f %7.1fx\n", kibibytes, cleaning, replace, cleaning / replace);
    }
}

// Every text step of both chains over long runs that make a backtracking
// pattern retry at each character; each line should grow tenfold with the
// input, not a hundredfold.
void benchTextStepsOnLongRuns(KVHtmlProcessor* processor)
{
    using Step = std::function<void(QString&)>;
    const QVector<QPair<const char*, Step>> steps{
        {"parseErroneousElements", [processor](QString& h) { processor->parseErroneousElements(h); }},
        {"traverseToClean", [processor](QString& h) { processor->traverseToClean(h); }},
        {"mediaForServerUse", [processor](QString& h) { processor->convertMediaReferencesForServerUse(h); }},
        {"removeEditorMarkup", [processor](QString& h) { processor->removeEditorMarkup(h); }},
        {"fontPointToPixel", [processor](QString& h) { processor->convertFontPointToPixel(h); }},
        {"fontFamilyQuotes", [processor](QString& h) { processor->removeFontFamilyQuotes(h); }},
        {"blanksBeforeParagraphs", [processor](QString& h) { processor->removeBlanksBeforeParagraphs(h); }},
        {"traverseToDirty", [processor](QString& h) { processor->traverseToDirty(h); }},
        {"mediaForLocalUse", [processor](QString& h) { processor->convertMediaReferencesForLocalUse(h); }},
        {"fontPixelToPoint", [processor](QString& h) { processor->convertFontPixelToPoint(h); }},
        {"illegalLinebreaks", [processor](QString& h) {
             QRegExp closedBreak(QStringLiteral("<p([^>]*)> ?<br ?/> ?</p>"));
             processor->parseIllegalLinebreaks(h, closedBreak);
         }}};
    const QVector<QPair<const char*, QString>> runs{{"letters", QStringLiteral("g")},
                                                    {"blanks", QStringLiteral(" ")},
                                                    {"digits", QStringLiteral("7")},
                                                    {"attribute text", QStringLiteral("a=")},
                                                    {"indented paragraphs",
                                                     QStringLiteral("<p style=\"-qt-block-indent:1;\">x</p>")}};
    const QVector<QPair<const char*, QString>> openings{{"text", QString()},
                                                        {"in a tag", QStringLiteral("<p style=\"font-size:")},
                                                        {"after >", QStringLiteral("<img src=\"kvimage_a\">")}};
    std::printf("\n%-24s %-26s %10s %10s %7s\n", "text step, slowest input", "run, opening", "100 KiB ms",
                "1 MiB ms", "growth");
    for (const auto& step : steps) {
        QByteArray slowestInput;
        double slowestSmall = 0;
        double slowestLarge = -1;
        for (const auto& run : runs) {
            for (const auto& opening : openings) {
                const auto milliseconds = [&](int kibibytes) {
                    const QString input = opening.second + run.second.repeated(kibibytes * 1024 / run.second.size());
                    return millisecondsPerRun(1, [&]() {
                        QString html = input;
                        step.second(html);
                    });
                };
                const double large = milliseconds(1024);
                if (large <= slowestLarge)
                    continue;
                slowestLarge = large;
                slowestSmall = milliseconds(100);
                slowestInput = QByteArray(run.first) + ", " + opening.first;
            }
        }
        std::printf("%-24s %-26s %10.2f %10.2f %6.1fx\n", step.first, slowestInput.constData(), slowestSmall,
                    slowestLarge, slowestLarge / qMax(0.01, slowestSmall));
    }
}

// Sides a hostile peer or a broken file may bring, each converted towards
// the form named, beside a plain side of the same size through the same
// conversion: each conversion should grow fourfold with the side, as the
// plain one does, not sixteenfold.
void benchHostileSides(KVHtmlProcessor* processor, const QVector<int>& sizes)
{
    struct Hostile
    {
        const char* name;
        QString piece;
        bool toServer;
    };
    const QVector<Hostile> sides{{"unclosed style, local", QStringLiteral("<p style=\"x "), false},
                                 {"unclosed style, server", QStringLiteral("<p style=\"x "), true},
                                 {"stray quotes, server", QStringLiteral("<p style=\"\"\">x</p>"), true},
                                 {"stray quotes, local", QStringLiteral("<p style=\"\"\">x</p>"), false},
                                 {"open size and title, local", QStringLiteral("<span style=\"font-size:12px <p title='x "), false},
                                 {"open size and title, server", QStringLiteral("<span style=\"font-size:12px <p title='x "), true}};
    const QString plain = QStringLiteral("<p style=\"margin-left:40px\">Satz</p>");
    std::printf("\n%-28s %7s %10s %10s %8s\n", "hostile side, towards", "KiB", "ms", "plain ms", "ratio");
    for (const Hostile& side : sides) {
        for (int kibibytes : sizes) {
            const auto convert = [&](const QString& piece) {
                // In a div, as the server sends a side.
                const QString input = "<div>" + piece.repeated(kibibytes * 1024 / piece.size()) + "</div>";
                return millisecondsPerRun(1, [&]() {
                    QString html = input;
                    if (side.toServer)
                        processor->cleanupDirtyHtml(html, false, true);
                    else
                        processor->dirtyupCleanHtml(html, false, true);
                });
            };
            const double hostile = convert(side.piece);
            const double baseline = convert(plain);
            std::printf("%-28s %7d %10.1f %10.1f %7.1fx\n", side.name, kibibytes, hostile, baseline,
                        hostile / qMax(0.01, baseline));
        }
    }
}

// One card type of a first download: the sides as the server sends them.
// A multiple-choice card's answers are its options', each with an
// explanation; a cloze card brings an item for each of its gaps.
struct KVBenchCardType
{
    const char* name;
    KVConnection::FilecardType type;
    QString question;
    QString answer;
    QString crib;
    int options;
    QStringList gapUuids = {};

    // A card as the server sends it, each side in the server form and told
    // apart from every other side of the download by its number.
    KVFileCard* serverCard(int index) const
    {
        int sideNumber = index * 11;
        const auto numbered = [&sideNumber](const QString& side) {
            return QString(side).replace(SideMark, QStringLiteral("Karte %1").arg(sideNumber++));
        };
        auto* card = new KVFileCard;
        card->setFilecardType(type);
        card->setFilecardCloudID(index + 1);
        card->setLessonCloudID(1);
        card->setLastModifiedFromMSecondsSince1970(1500000000000 + index);
        card->setQuestion(numbered(question));
        if (!crib.isEmpty())
            card->setCrib(numbered(crib));
        if (options == 0)
            card->setAnswer(numbered(answer));
        for (int option = 0; option < options; ++option) {
            auto* choice = new KVMultipleChoiceOption(card);
            choice->setTrue(option == 0);
            choice->setAnswer(numbered(answer));
            choice->setExplanation(numbered(crib));
            card->addOption(choice);
        }
        for (int gap = 0; gap < gapUuids.size(); ++gap) {
            auto* item = new KVAnswerInputItem(card);
            item->setUuid(gapUuids.at(gap));
            item->setAnswer(QStringLiteral("Antwort"));
            item->setOrderId(gap);
            card->addItem(item);
        }
        return card;
    }

    // The server form of every side of a new card, as the upload reads it.
    void readNewCard() const
    {
        KVFileCard card;
        card.setFilecardType(type);
        card.setQuestion(question);
        card.setCrib(crib);
        if (options == 0)
            card.setAnswer(answer);
        card.getSyncPreparedQuestion();
        card.getSyncPreparedCrib();
        card.getSyncPreparedAnswer();
        for (int index = 0; index < options; ++index) {
            KVMultipleChoiceOption option;
            option.setAnswer(answer);
            option.setExplanation(crib);
            option.getSyncPreparedAnswer();
            option.getSyncPreparedExplanation();
        }
    }

    QStringList sides() const
    {
        QStringList all{question, crib};
        for (int index = 0; index < qMax(1, options); ++index)
            all << answer << (options > 0 ? crib : QString());
        all.removeAll(QString());
        return all;
    }
};

// A side in the server form whose first paragraph begins with the mark.
QString markedServerSide(KVHtmlProcessor* processor, const QString& kind, bool isVocab)
{
    QString side = documentOf(QStringLiteral("<p>%1</p>").arg(SideMark) + fragmentSide(kind, 1));
    processor->cleanupDirtyHtml(side, isVocab, true);
    if (side.count(SideMark) != 1)
        std::fprintf(stderr, "the %s side lost its mark\n", qPrintable(kind));
    return side;
}

double textDocumentRoundTrips(const QStringList& sides, int cards)
{
    return millisecondsPerRun(1, [&]() {
        for (int card = 0; card < cards; ++card) {
            for (const QString& side : sides) {
                QTextDocument document;
                document.setHtml(side);
                document.toHtml();
            }
        }
    });
}

// Every side of new cards of each type in the server form, as the first
// upload of a collection makes it: sides in the editor's form and sides
// that are fragments (multiple-choice answers as plain option texts),
// beside a QTextDocument setHtml/toHtml round trip of the same sides.
void benchFirstUpload(const QVector<int>& cardCounts)
{
    const auto cardTypes = [](const std::function<QString(const QString&)>& side, const QString& optionText) {
        const QString plain = side(QStringLiteral("plain"));
        const QString vocabulary = side(QStringLiteral("vocabulary"));
        return QVector<KVBenchCardType>{
            {"text", KVConnection::FilecardTypeText, plain, side(QStringLiteral("formatted")), plain, 0},
            {"cloze", KVConnection::FilecardTypeCloze, plain, side(QStringLiteral("cloze")), plain, 0},
            {"multiple choice", KVConnection::FilecardTypeMultipleChoice, plain, optionText, plain, 4},
            {"vocabulary", KVConnection::FilecardTypeVocabulary, vocabulary, vocabulary, QString(), 0}};
    };
    const QVector<QPair<const char*, QVector<KVBenchCardType>>> forms{
        {"editor's form", cardTypes([](const QString& kind) { return localSide(kind, 1); },
                                    localSide(QStringLiteral("formatted"), 1))},
        {"fragments", cardTypes([](const QString& kind) { return fragmentSide(kind, 1); }, QStringLiteral("option 1"))}};
    std::printf("\n%-30s %7s %12s %12s %8s\n", "first upload, cards", "cards", "ours ms", "QTextDoc ms", "ratio");
    for (const auto& form : forms) {
        for (const KVBenchCardType& cardType : form.second) {
            for (int cards : cardCounts) {
                const double ours = millisecondsPerRun(1, [&]() {
                    for (int card = 0; card < cards; ++card)
                        cardType.readNewCard();
                });
                const double textDocument = textDocumentRoundTrips(cardType.sides(), cards);
                const QByteArray name = QByteArray(cardType.name) + ", " + form.first;
                std::printf("%-30s %7d %12.0f %12.0f %7.1fx\n", name.constData(), cards, ours, textDocument,
                            ours / textDocument);
            }
        }
    }
}

const QString DatabaseKey = QStringLiteral("0123456789ABCDEF0123456789ABCDEF01234567");
// The tables a download's card store fills.
const QStringList CardTables{QStringLiteral("KVFileCard"), QStringLiteral("KVFileCardMC"),
                             QStringLiteral("KVAnswerInputItem")};

KVDatabase* facade()
{
    return KVDatabaseFactory::getInstance()->getDatabase();
}

// A new user database holding the lesson of the cards, open under the
// signed-in user's settings.
void createUserDatabase(const QString& path)
{
    facade()->setOptimizationsEnabled(true);
    facade()->initDatabaseConnectionPrivate(path, DatabaseKey);
    facade()->createTables();
    facade()->updateDatabase();
    QSqlQuery(QSqlDatabase::database(facade()->connectionName()))
        .exec(QStringLiteral("INSERT INTO KVLesson (id, title, fk_category, cloudID) VALUES (1, 'Bench', 1, 1)"));
}

// The server's reply of a first download's cards: one list of every card,
// as the card step receives it.
QByteArray serverReply(const KVBenchCardType& cardType, int cards, QStringList& distinctSides)
{
    KVCardSideForm::setConversionEnabled(false);
    QByteArrayList elements;
    QSet<QString> sides;
    for (int index = 0; index < cards; ++index) {
        std::unique_ptr<KVFileCard> card(cardType.serverCard(index));
        elements.append(KVJsonParser::getInstance()->convertObjectToJson(card.get(), {QStringLiteral("objectName")}));
        sides << card->getQuestion() << card->getAnswer() << card->getCrib();
        for (const KVMultipleChoiceOption* option : card->getOptions())
            sides << option->getAnswer() << option->getExplanation();
    }
    KVCardSideForm::setConversionEnabled(true);
    sides.remove(QString());
    distinctSides = sides.values();
    return '[' + elements.join(',') + ']';
}

struct KVBenchDownload
{
    double read = 0;
    double store = 0;
};

// The card step of a first download as the program runs it: the REST
// client's card reader reads the reply (each distinct side of it converted
// once, on all cores), then the new cards are stored in one transaction
// under their lesson, unchanged.
KVBenchDownload downloadCards(const QByteArray& reply, int cards, const QString& path)
{
    createUserDatabase(path);
    KVBenchDownload figures;
    QList<KVFileCard*> downloaded;
    figures.read = millisecondsPerRun(1, [&]() { downloaded = KVJsonParser::getInstance()->parseFilecardList(reply); });
    if (downloaded.size() != cards)
        std::fprintf(stderr, "%d of %d cards were read\n", int(downloaded.size()), cards);
    KVHashMapID localIds;
    KVHashMapTimestamp changeTimes;
    figures.store = millisecondsPerRun(1, [&]() {
        for (KVFileCard* card : qAsConst(downloaded)) {
            card->setLessonForeignKey(1);
            card->setModified(false);
        }
        if (!facade()->storeFilecardSync(downloaded, localIds, changeTimes))
            std::fprintf(stderr, "the downloaded cards were not stored\n");
    });
    qDeleteAll(downloaded);
    facade()->closeDatabaseConnection();
    return figures;
}

// The very rows our store wrote, inserted with prepared statements into a
// second new file of the same schema in one transaction, in the journal our
// store took for as many cards, followed by the checkpoint that the
// program's connection takes after such a commit. The disk's writing is left
// to the commit's sync, as the library leaves it: our large store has it
// start while the rows are written (KVFileWriteback).
double rawStoreOfSameRows(const QString& oursPath, const QString& rawPath, int cards)
{
    QVector<KVBenchRawDatabase::Rows> tables = KVBenchRawDatabase::rowsOfTables(oursPath, DatabaseKey, CardTables);
    createUserDatabase(rawPath);
    facade()->closeDatabaseConnection();
    sqlite3* connection = KVBenchRawDatabase::open(rawPath, DatabaseKey);
    KVBenchRawDatabase::applySignedInSettings(connection);
    const bool rollbackJournal = cards >= KVFilecardDao::LargeSyncStoreCards;
    const double raw
        = millisecondsPerRun(1, [&]() {
              if (rollbackJournal)
                  KVBenchRawDatabase::useRollbackJournal(connection);
              KVBenchRawDatabase::insertTables(connection, CardTables, tables);
              if (rollbackJournal)
                  KVBenchRawDatabase::useWriteAheadLog(connection);
              KVBenchRawDatabase::checkpointAsTheProgram(connection);
          });
    sqlite3_close(connection);
    KVBenchRawDatabase::freeTables(tables);
    return raw;
}

// The raw libraries' reading of the same reply: Qt's JSON document parses
// it, and Qt's rich-text document reads each distinct side once, on all
// cores as ours, and writes its HTML and its plain text.
double rawRead(const QByteArray& reply, const QStringList& distinctSides)
{
    return millisecondsPerRun(1, [&]() {
        const QJsonDocument document = QJsonDocument::fromJson(reply);
        if (document.array().isEmpty())
            std::fprintf(stderr, "the reply did not parse\n");
        QtConcurrent::blockingMap(distinctSides, [](const QString& side) {
            QTextDocument sideDocument;
            sideDocument.setHtml(side);
            sideDocument.toHtml();
            sideDocument.toPlainText();
        });
    });
}

QStringList gapUuidsOf(const QString& serverSide)
{
    QStringList uuids;
    QRegularExpressionMatchIterator gaps = QRegularExpression(QStringLiteral("data-uuid=\"([^\"]+)\"")).globalMatch(serverSide);
    while (gaps.hasNext())
        uuids << gaps.next().captured(1);
    return uuids;
}

// Cards of each type downloaded as the first download of a collection
// does, every side of them a side of its own. Printed: our reading (JSON
// and conversion) and store apart and whole, the baseline's read and raw
// store of the same rows and whole, the ratio of the stores and of the
// whole, and the bytes a card of the server's reply and of our file.
void benchFirstDownload(KVHtmlProcessor* processor, const QVector<int>& cardCounts, const QString& folder,
                        const QString& onlyType = QString())
{
    const QString plain = markedServerSide(processor, QStringLiteral("plain"), false);
    const QString formatted = markedServerSide(processor, QStringLiteral("formatted"), false);
    const QString cloze = markedServerSide(processor, QStringLiteral("cloze"), false);
    const QString vocabulary = markedServerSide(processor, QStringLiteral("vocabulary"), true);
    const QVector<KVBenchCardType> types{
        {"text", KVConnection::FilecardTypeText, plain, formatted, plain, 0},
        {"cloze", KVConnection::FilecardTypeCloze, plain, cloze, plain, 0, gapUuidsOf(cloze)},
        {"multiple choice", KVConnection::FilecardTypeMultipleChoice, plain, formatted, plain, 4},
        {"vocabulary", KVConnection::FilecardTypeVocabulary, vocabulary, vocabulary, QString(), 0}};
    std::printf("\n%-22s %6s %8s %8s %8s %8s %9s %8s %6s %6s %8s %8s\n", "first download, cards", "cards", "read ms",
                "store ms", "ours ms", "raw read", "raw store", "base ms", "store", "ratio", "reply B", "file B");
    for (const KVBenchCardType& cardType : types) {
        if (!onlyType.isEmpty() && onlyType != QLatin1String(cardType.name))
            continue;
        for (int cards : cardCounts) {
            QStringList distinctSides;
            const QByteArray reply = serverReply(cardType, cards, distinctSides);
            const QString name = QStringLiteral("%1/download-%2-%3").arg(folder).arg(int(cardType.type)).arg(cards);
            const KVBenchDownload ours = downloadCards(reply, cards, name + QLatin1String(".bdb"));
            const QString path = name + QLatin1String(".bdb");
            const double rawStore = rawStoreOfSameRows(path, name + QLatin1String("-raw.bdb"), cards);
            const double baselineRead = rawRead(reply, distinctSides);
            const double whole = ours.read + ours.store;
            const qint64 fileBytes = QFileInfo(path).size() + QFileInfo(path + QLatin1String("-wal")).size();
            std::printf("%-22s %6d %8.0f %8.0f %8.0f %8.0f %9.0f %8.0f %5.1fx %5.2fx %8lld %8lld\n", cardType.name,
                        cards, ours.read, ours.store, whole, baselineRead, rawStore, baselineRead + rawStore,
                        ours.store / rawStore, whole / (baselineRead + rawStore), qint64(reply.size()) / cards,
                        fileBytes / cards);
        }
    }
}

}

// With a card count as argument only the first download and the first
// upload of that many cards of each type run, for quick comparisons; a
// second argument, "download" or "upload", runs only that one, and a third
// names the one card type of the download to run. With
// "hostile" only the hostile sides run.
int main(int argc, char* argv[])
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    KVBenchMediaStore store;
    KVHtmlProcessor* processor = KVHtmlProcessor::instance();
    processor->setFormulaMediaStore(&store);
    if (argc > 1 && QByteArray(argv[1]) == "hostile") {
        benchHostileSides(processor, {16, 64});
        KVHtmlProcessor::destroy();
        return 0;
    }
    const int onlyCards = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 0;
    if (onlyCards > 0) {
        const QString only = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
        if (only != QLatin1String("upload"))
            benchFirstDownload(processor, {onlyCards}, home.path(),
                               argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString());
        if (only != QLatin1String("download"))
            benchFirstUpload({onlyCards});
        KVHtmlProcessor::destroy();
        return 0;
    }
    benchCleaningOfLetters(processor);
    benchTextStepsOnLongRuns(processor);
    benchHostileSides(processor, {16, 64});
    benchFirstDownload(processor, {1000, 10000}, home.path());
    benchFirstUpload({1000, 10000});
    const QVector<KVBenchSide> sides = corpus(processor);

    std::printf("%-11s %5s %10s %10s %10s %8s %10s %8s\n", "side", "KiB", "cleanup/s", "no skip/s", "gain",
                "dirtyup/s", "QTextDoc/s", "ratio");
    for (const KVBenchSide& side : sides) {
        const int repetitions = repetitionsFor(side.kibibytes);
        const auto cleanup = [&]() {
            QString html = side.local;
            processor->cleanupDirtyHtml(html, side.isVocab, true);
        };
        processor->setFastPathsEnabled(true);
        const double fast = perSecond(repetitions, cleanup);
        processor->setFastPathsEnabled(false);
        const double full = perSecond(repetitions, cleanup);
        processor->setFastPathsEnabled(true);
        const double dirtyup = perSecond(repetitions, [&]() {
            QString html = side.server;
            processor->dirtyupCleanHtml(html, side.isVocab, true);
        });
        const double textDocument = perSecond(repetitions * 10, [&]() {
            QTextDocument document;
            document.setHtml(side.local);
            document.toHtml();
        });
        std::printf("%-11s %5d %10.1f %10.1f %9.2fx %9.1f %10.1f %7.0fx\n", qPrintable(side.kind), side.kibibytes,
                    fast, full, fast / full, dirtyup, textDocument, textDocument / fast);
    }
    KVHtmlProcessor::destroy();
    return 0;
}
