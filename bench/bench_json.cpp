// Writes and reads lists of 1,000, 10,000 and 50,000 cards (text, multiple
// choice, cloze) the way the REST client builds and parses list bodies, beside
// QJsonDocument writing and parsing (fromJson, then toVariant) the same bytes,
// and prints both times and their ratio. Card sides pass through unconverted:
// the HTML conversion has a benchmark of its own.
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QStandardPaths>

#include "KVAnswerInputItem.h"
#include "KVCardSideForm.h"
#include "KVFileCard.h"
#include "KVJsonParser.h"
#include "KVLogger.h"
#include "KVMultipleChoiceOption.h"

namespace {

// Control runs from main through measure once per card count: makeCard builds the cards, the timed
// write leaves its bytes in a shared buffer, and both readers then parse that buffer. The read
// figures therefore depend on the write having run first. The cards' questions and answers and the
// choices' answers all hold this one text, so the size of a body grows with the card count and not
// with varying content.
const QString Side = QStringLiteral("<p>Die <b>Mitochondrien</b> sind die Kraftwerke der Zelle.</p>");

// The index modulo 3 picks the type, so any three neighbouring indexes cover three type values and
// a list mixes them evenly. The caller owns the returned card and must delete it.
KVFileCard* makeCard(int index)
{
    auto* card = new KVFileCard;
    card->setFilecardType(KVConnection::FilecardType(index % 3));
    card->setFilecardCloudID(100000 + index);
    card->setLessonCloudID(77);
    card->setOrderId(index);
    card->setQuestion(Side);
    card->setAnswer(Side);
    card->setLastModifiedFromMSecondsSince1970(1500000000000 + index);
    if (card->getFilecardType() == KVConnection::FilecardTypeMultipleChoice) {
        for (int option = 0; option < 4; ++option) {
            auto* choice = new KVMultipleChoiceOption(card);
            choice->setAnswer(Side);
            choice->setTrue(option == 0);
            card->addOption(choice);
        }
    } else if (card->getFilecardType() == KVConnection::FilecardTypeCloze) {
        for (int gap = 0; gap < 2; ++gap) {
            auto* item = new KVAnswerInputItem(card);
            item->setAnswer(QStringLiteral("Zelle"));
            item->setUuid(QStringLiteral("uuid-%1-%2").arg(index).arg(gap));
            item->setOrderId(gap);
            card->addItem(item);
        }
    }
    return card;
}

// Runs the work once, without a warm-up, and turns nanoseconds into milliseconds: 2,500,000 ns
// gives 2.5. Results leave the work through captured variables.
template <typename Work>
double milliseconds(Work work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e6;
}

// A ratio above 1 means ours took longer: 30 ms against 20 ms prints 1.50.
void printRow(const char* work, int count, double ours, double baseline)
{
    std::printf("%-6s %6d cards: ours %9.1f ms, QJsonDocument %9.1f ms, ratio %5.2f\n", work, count, ours, baseline,
                ours / baseline);
}

void measure(int count)
{
    QList<KVFileCard*> cards;
    for (int index = 0; index < count; ++index)
        cards.append(makeCard(index));
    KVJsonParser* parser = KVJsonParser::getInstance();
    const QStringList leftOut{QStringLiteral("objectName")};

    QByteArray body;
    const double ourWrite = milliseconds([&] {
        QByteArrayList texts;
        texts.reserve(cards.size());
        for (KVFileCard* card : qAsConst(cards))
            texts.append(parser->convertObjectToJson(card, leftOut));
        // The joining is part of our time; no cards give "[]".
        body = '[' + texts.join(',') + ']';
    });
    // Parsed outside the timer, so the baseline's write figure covers toJson alone.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    QByteArray rawBody;
    const double rawWrite = milliseconds([&] { rawBody = document.toJson(QJsonDocument::Indented); });
    printRow("write", count, ourWrite, rawWrite);

    QList<KVFileCard*> read;
    const double ourRead = milliseconds([&] { read = parser->parseFilecardList(body); });
    // Declared outside the timed work, so that destroying the variant tree does not count as
    // reading.
    QVariant rawVariant;
    const double rawRead = milliseconds([&] { rawVariant = QJsonDocument::fromJson(body).toVariant(); });
    printRow("read", count, ourRead, rawRead);
    // A differing count means the two readers did unequal work, which makes the ratio above
    // misleading.
    if (read.size() != count)
        std::printf("       read %d of %d cards\n", int(read.size()), count);
    qDeleteAll(read);
    qDeleteAll(cards);
}

} // namespace

int main(int argc, char* argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QApplication application(argc, argv);
    KVCardSideForm::setConversionEnabled(false);
    KVLogger::instance()->setLogLevel(KVLogger::Warning);
    // Card counts may be given on the command line, for a profiler's short run.
    QList<int> counts{1000, 10000, 50000};
    if (argc > 1) {
        // Arguments replace the default counts; one that is not a number becomes 0 and measures an
        // empty list.
        counts.clear();
        for (int index = 1; index < argc; ++index)
            counts.append(QByteArray(argv[index]).toInt());
    }
    for (int count : qAsConst(counts))
        measure(count);
    return 0;
}
