// Conversions per second of card sides between the editor's form and the
// server form, beside a QTextDocument setHtml/toHtml round trip of the same
// side, and the gain of skipping the formula steps on sides without formulas.

#include <cstdio>
#include <functional>

#include <QApplication>
#include <QElapsedTimer>
#include <QString>
#include <QTextDocument>
#include <QVector>

#include "KVFormulaMediaStore.h"
#include "KVHtmlProcessor.h"
#include "KVMedia.h"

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

QString localSide(const QString& kind, int kibibytes)
{
    QString fragment;
    for (int index = 0; fragment.size() < kibibytes * 1024; ++index)
        fragment += paragraphOf(kind, index);
    QTextDocument document;
    document.setHtml(fragment);
    return document.toHtml();
}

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

}

int main(int argc, char* argv[])
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    KVBenchMediaStore store;
    KVHtmlProcessor* processor = KVHtmlProcessor::instance();
    processor->setFormulaMediaStore(&store);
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
