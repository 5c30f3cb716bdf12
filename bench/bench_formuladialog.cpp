// The formula dialog: from Return in the formula field to OK enabled, per
// formula, beside MathJax's own render of the same page in a bare
// QWebEnginePage of the same profile, timed to the page's typeset report.

#include <algorithm>
#include <cstdio>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QKeyEvent>
#include <QUuid>
#include <QVector>
#include <QWebEnginePage>

#include "KVBenchWait.h"
#include "KVLatexFormulaDialog.h"
#include "KVFormulaRendererFiles.h"
#include "KVScriptLiteral.h"
#include "KVSettingsService.h"
#include "KVUserController.h"
#include "KvLatexFormulaLineEdit.h"
#include "KvLatexFormulaWebEngineView.h"

namespace {

// Upper limit given to each kvBenchWaitFor call. When a timed wait runs out, a message goes to
// stderr and the elapsed time still enters the median.
const int Wait = 30000;

// The formula page loaded once, which only notes the page's typeset report.
class KVBenchMarkerPage : public QWebEnginePage
{
public:
    // The page shares the profile it is given and does not own it, so the profile has to outlive
    // the page.
    KVBenchMarkerPage(QWebEngineProfile* profile, const QString& basePath)
        : QWebEnginePage(profile)
    {
        connect(this, &QWebEnginePage::loadFinished, [this]() { loaded = true; });
        // The base path lets relative addresses in the template resolve to local files.
        setHtml(KVFormulaRendererFiles::installedPageTemplate(), QUrl::fromLocalFile(basePath));
    }
    bool loaded = false;
    bool finished = false;
    int number = 0;

protected:
    void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel, const QString& message, int, const QString&) override
    {
        // Stays true once set, until bareMs clears it. The number ties the report to the current
        // request: with number at 3, a late "kv-formula-typeset 2" is ignored.
        finished = finished || message == QStringLiteral("kv-formula-typeset %1").arg(number);
    }
};

const QStringList Formulas = {
    "x^2",
    "\\frac{-b \\pm \\sqrt{b^2-4ac}}{2a}",
    "\\int_{0}^{\\infty} e^{-x^2}\\,dx = \\frac{\\sqrt{\\pi}}{2}",
    "\\sum_{k=1}^{n} k = \\frac{n(n+1)}{2}",
    "\\begin{pmatrix}a & b\\\\ c & d\\end{pmatrix}",
    "\\lim_{x \\to 0} \\frac{\\sin x}{x} = 1",
};

// Takes a copy, so sorting leaves the caller's order alone. Needs at least one value. For an even
// count it returns the upper of the two middle values: 5 rounds of 6 formulas give 30 values, and
// index 15 is the 16th smallest.
double median(QVector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

double dialogMs(KVLatexFormulaDialog& dialog, const QString& formula)
{
    // Set before the timer starts, so filling the field is not measured.
    dialog.setLatexFormulaAsString(formula);
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"));
    // sendEvent delivers the key press directly, so whatever the field does while handling it
    // counts towards the time.
    QApplication::sendEvent(dialog.formulaField(), &press);
    if (!kvBenchWaitFor([&dialog]() { return dialog.okButton()->isEnabled(); }, Wait))
        std::fprintf(stderr, "the dialog never enabled OK for %s\n", qPrintable(formula));
    return timer.nsecsElapsed() / 1e6;
}

double bareMs(KVBenchMarkerPage& page, const QString& formula)
{
    // Cleared before the request, or the previous formula's report would end the wait at once.
    page.finished = false;
    ++page.number;
    QElapsedTimer timer;
    timer.start();
    // The two-argument form of arg fills both places in one pass, so a percent sign with a digit
    // in the formula is not taken for a placeholder. The call returns before the typesetting is
    // done; the end arrives as a console message.
    page.runJavaScript(QStringLiteral("kvTypeset(%1, %2)").arg(QString::number(page.number), KVScriptLiteral::string(formula)));
    if (!kvBenchWaitFor([&page]() { return page.finished; }, Wait))
        std::fprintf(stderr, "the bare page never finished %s\n", qPrintable(formula));
    return timer.nsecsElapsed() / 1e6;
}

}

int main(int argc, char* argv[])
{
    QTemporaryDir home;
    // The home is moved before the settings service is used, so the bench user is not written to
    // the real one.
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config")));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--disable-gpu --disable-background-timer-throttling");
    // Qt needs this attribute set before the application object exists.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    const int rounds = argc > 1 ? QString(argv[1]).toInt() : 5;
    const QString user = QStringLiteral("bench@example.org");
    KVSettingsService::addUser(user, QUuid::createUuid());
    KVUserController::instance()->getCurrentUser()->setName(user);

    {
        KVLatexFormulaDialog dialog;
        dialog.initDialog();
        dialog.show();
        // Declared after the dialog and so destroyed before it, while the profile borrowed from
        // the dialog's preview is still there.
        KVBenchMarkerPage bare(dialog.preview()->page()->profile(), dialog.preview()->getBasePath());
        // kvTypeset can only be called once the page has loaded.
        kvBenchWaitFor([&bare]() { return bare.loaded; }, Wait);
        // One warm-up each, so that both have the renderer files in the cache.
        dialogMs(dialog, QStringLiteral("warm"));
        bareMs(bare, QStringLiteral("warm"));

        QVector<double> ours;
        QVector<double> raw;
        for (int round = 0; round < rounds; ++round) {
            for (const QString& formula : Formulas) {
                // Alternating, so that neither gets the quieter moments.
                ours.append(dialogMs(dialog, formula + QStringLiteral(" + %1").arg(round)));
                raw.append(bareMs(bare, formula + QStringLiteral(" + %1").arg(round)));
            }
        }
        const double oursMs = median(ours);
        const double rawMs = median(raw);
        // A ratio above 1 means the dialog took longer than the bare page.
        std::printf("formula dialog, Return to OK enabled (median of %d): ours %7.1f ms   "
                    "bare page to the finished marker %7.1f ms   ratio %.2f\n",
                    ours.size(), oursMs, rawMs, oursMs / rawMs);
    }
    // The dialog hands its preview and page over for deletion.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
