// Construction to first paint of the widget kit's windows, each beside a bare
// window doing the same (a QDialog for the plain ones, a QWebEngineView
// showing the same HTML for the web dialogs), and the JSON reader parsing
// 50,000 cards with a shown sync dialog on its parse progress, beside the
// same parse without it. Card sides pass through unconverted, as in
// bench_json. Medians of several runs; each figure with its ratio.
#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStandardPaths>
#include <QWebEngineView>

#include "KVAboutDialog.h"
#include "KVBenchPaintWatcher.h"
#include "KVCardSideForm.h"
#include "KVFileCard.h"
#include "KVJsonParser.h"
#include "KVLawProtectionDialog.h"
#include "KVLoadingDialog.h"
#include "KVLogger.h"
#include "KVPostOnFacebookDialog.h"
#include "KVPrintDialog.h"
#include "KVShareDialog.h"
#include "KVSyncDialog.h"

namespace {

// Odd on purpose of the median below: seven sorted figures have a true middle one, at index 3.
const int Runs = 7;
const QString LegalHtml = QStringLiteral(
    "<h2>Allgemeine Geschäftsbedingungen</h2><p>§ 1 Geltungsbereich – Diese Bedingungen gelten für alle "
    "Verträge.</p><p>§ 2 Vertragsschluss – Fragen an <a href=\"mailto:hilfe@example.org\">hilfe@example.org</a>.</p>");

QString licenceHtml()
{
    QFile licence(QStringLiteral(":textresources/license_DE"));
    licence.open(QIODevice::ReadOnly);
    return QString::fromUtf8(licence.readAll());
}

// Turns the event loop in slices of at most 5 ms until done() holds. There is no deadline, so the
// condition has to be one that the events handled here will make true.
void waitFor(const std::function<bool()>& done)
{
    while (!done())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// Takes its own copy, so that sorting leaves the caller's order alone. At least one figure is
// needed; five figures give index 2, and an even count gives the upper of the two middle ones.
double median(QVector<double> figures)
{
    std::sort(figures.begin(), figures.end());
    return figures.at(figures.size() / 2);
}

// Milliseconds from construction until the window has painted once.
double timeToFirstPaint(const std::function<QWidget*()>& create)
{
    // Each run builds a new window, and the clock starts before create(), so construction counts.
    // The window is destroyed after its figure is taken and adds nothing to it.
    QVector<double> figures;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        std::unique_ptr<QWidget> window(create());
        // The filter goes in before show(), or the first paint could pass unseen. Declared after
        // the window, the watcher is destroyed before it.
        KVBenchPaintWatcher watcher;
        window->installEventFilter(&watcher);
        window->show();
        waitFor([&watcher] { return watcher.painted; });
        figures << timer.nsecsElapsed() / 1e6;
    }
    return median(figures);
}

// Milliseconds from construction until the web view has loaded the HTML and
// drawn it.
double timeToFirstWebPaint(const std::function<QWidget*(QWebEngineView*&)>& create)
{
    // create() hands back the window to own and show, and through the reference the web view
    // inside it. It must set that pointer, which is used without a check; for the bare view both
    // are the same object.
    QVector<double> figures;
    for (int run = 0; run < Runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        QWebEngineView* view = nullptr;
        std::unique_ptr<QWidget> window(create(view));
        bool loaded = false;
        // The HTML is already on its way when this connects. Loading finishes through the event
        // loop, so the signal is still caught as long as create() does not itself process events.
        QObject::connect(view, &QWebEngineView::loadFinished, [&loaded] { loaded = true; });
        window->show();
        waitFor([&loaded] { return loaded; });
        KVBenchPaintWatcher watcher;
        // Qt WebEngine draws in a child widget that is the view's focus proxy, so a filter on the
        // view itself would miss the page's paints. The page may have been painted before the
        // watcher came, hence the requested update().
        view->focusProxy()->installEventFilter(&watcher);
        view->focusProxy()->update();
        waitFor([&watcher] { return watcher.painted; });
        figures << timer.nsecsElapsed() / 1e6;
    }
    return median(figures);
}

// A ratio above 1 means that our window took longer: 30 ms beside 20 ms prints 1.50.
void printRow(const char* window, double ours, const char* baselineName, double baseline)
{
    std::printf("%-26s ours %8.2f ms, %-16s %8.2f ms, ratio %5.2f\n", window, ours, baselineName, baseline,
                ours / baseline);
}

void measureWindows()
{
    // One baseline serves all the plain windows, as an empty dialog does not depend on them. The
    // web windows below each get their own, because the HTML differs.
    const double bareDialog = timeToFirstPaint([] { return new QDialog; });
    const struct
    {
        const char* name;
        std::function<QWidget*()> create;
    } plainWindows[] = {
        {"KVPrintDialog", [] { return new KVPrintDialog; }},
        {"KVShareDialog", [] { return new KVShareDialog; }},
        {"KVLoadingDialog", [] { return new KVLoadingDialog; }},
        {"KVSyncDialog", [] {
             auto* dialog = new KVSyncDialog;
             // Called within the timed construction, so whatever the animation costs up to the
             // first paint is counted.
             dialog->animateDownload();
             return static_cast<QWidget*>(dialog);
         }},
        {"KVPostOnFacebookDialog", [] {
             auto* dialog = new KVPostOnFacebookDialog;
             dialog->initStatistics(7, 3);
             return static_cast<QWidget*>(dialog);
         }},
    };
    for (const auto& window : plainWindows)
        printRow(window.name, timeToFirstPaint(window.create), "bare QDialog", bareDialog);

    const struct
    {
        const char* name;
        // Feeds only the bare view; each dialog gets its text in its own create function or loads
        // it by itself.
        QString html;
        std::function<QWidget*(QWebEngineView*&)> create;
    } webWindows[] = {
        {"KVLawProtectionDialog", LegalHtml, [](QWebEngineView*& view) {
             auto* dialog = new KVLawProtectionDialog;
             dialog->setTitle(QStringLiteral("AGB"));
             dialog->setText(LegalHtml);
             // The lookup goes by object name and gives null if no such child exists. Renaming the
             // browser in the dialog therefore means changing this string too, and likewise
             // "licenseEdit" below.
             view = dialog->findChild<QWebEngineView*>(QStringLiteral("contentBrowser"));
             return static_cast<QWidget*>(dialog);
         }},
        {"KVAboutDialog", licenceHtml(), [](QWebEngineView*& view) {
             auto* dialog = new KVAboutDialog;
             view = dialog->findChild<QWebEngineView*>(QStringLiteral("licenseEdit"));
             return static_cast<QWidget*>(dialog);
         }},
    };
    for (const auto& window : webWindows) {
        const QString html = window.html;
        const double bareView = timeToFirstWebPaint([&html](QWebEngineView*& view) {
            view = new QWebEngineView;
            view->resize(626, 427);
            view->setHtml(html, QUrl());
            return view;
        });
        printRow(window.name, timeToFirstWebPaint(window.create), "QWebEngineView", bareView);
    }
}

// Builds the input with the parser's own writer, so that it has the form the reader takes. One
// card gives [a], two give [a,b] and none gives []. The IDs run upwards from 100000, so every card
// has a different one.
QByteArray cardListBody(int count)
{
    KVJsonParser* parser = KVJsonParser::getInstance();
    // A property that each QObject has, not part of a card's content.
    const QStringList leftOut{QStringLiteral("objectName")};
    QByteArrayList texts;
    for (int index = 0; index < count; ++index) {
        KVFileCard card;
        card.setFilecardCloudID(100000 + index);
        card.setLessonCloudID(77);
        card.setQuestion(QStringLiteral("<p>Frage %1 zu den <b>Mitochondrien</b></p>").arg(index));
        card.setAnswer(QStringLiteral("<p>Die Kraftwerke der Zelle.</p>"));
        texts.append(parser->convertObjectToJson(&card, leftOut));
    }
    return '[' + texts.join(',') + ']';
}

double parseMilliseconds(const QByteArray& body)
{
    QElapsedTimer timer;
    timer.start();
    const QList<KVFileCard*> cards = KVJsonParser::getInstance()->parseFilecardList(body);
    // The clock is read before the cards are deleted. The list hands over ownership, so without
    // the deletion below every run would leave 50,000 cards in memory and weigh on the next.
    const double milliseconds = timer.nsecsElapsed() / 1e6;
    qDeleteAll(cards);
    return milliseconds;
}

// Runs with and without the dialog take turns, so that a busy machine weighs on both alike.
void measureParseProgress()
{
    // The printed row names this number in its text, so the two have to change together.
    const int count = 50000;
    const QByteArray body = cardListBody(count);
    QVector<double> without;
    QVector<double> with;
    for (int run = 0; run < 5; ++run) {
        without << parseMilliseconds(body);
        // The dialog connects itself to the reader's progress for its whole life.
        KVSyncDialog dialog;
        // The dialog lives only to the end of this round. Were it declared outside the loop, the
        // parses meant to run without it would report their progress to it as well.
        dialog.show();
        dialog.animateDownload();
        // Lets the dialog appear before the clock starts, so that its first showing is not charged
        // to the parse.
        QCoreApplication::processEvents();
        with << parseMilliseconds(body);
    }
    const double withDialog = median(with);
    const double withoutDialog = median(without);
    // The percentage is the same ratio as a signed difference: 110 ms with the dialog and 100 ms
    // without give 1.100 and +10.0 %.
    std::printf("%-26s ours %8.1f ms, %-16s %8.1f ms, ratio %5.3f (%+.1f %%)\n", "parse 50,000 cards, dialog",
                withDialog, "without dialog", withoutDialog, withDialog / withoutDialog,
                (withDialog / withoutDialog - 1) * 100);
}

// Keeps a value given from outside, so that the benchmark can be run on a real display, for
// example. A variable that is set but empty counts as unset.
void setDefault(const char* name, const char* value)
{
    if (qEnvironmentVariableIsEmpty(name))
        qputenv(name, value);
}

} // namespace

int main(int argc, char* argv[])
{
    // The variables and the attribute have to be in place before the application object exists: Qt
    // picks its platform plugin in that constructor, and a shared OpenGL context cannot be asked
    // for afterwards.
    setDefault("QT_QPA_PLATFORM", "offscreen");
    setDefault("QT_QUICK_BACKEND", "software");
    setDefault("QTWEBENGINE_DISABLE_SANDBOX", "1");
    setDefault("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-timer-throttling");
    QStandardPaths::setTestModeEnabled(true);
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    // Must precede the first card, since both building the JSON body and parsing it set card
    // sides.
    KVCardSideForm::setConversionEnabled(false);
    KVLogger::instance()->setLogLevel(KVLogger::Warning);
    measureWindows();
    measureParseProgress();
    return 0;
}
