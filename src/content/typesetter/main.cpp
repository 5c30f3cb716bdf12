// The formula step of bulk conversions (a sync's download), run by the
// program in a process of its own: the web engine's browser side runs inside
// the process that uses it, and a crash of it under load ends only this
// helper, which the program starts again.
//
// Arguments: the program's process id, the renderer folder, the page
// template and the extraction script, both percent-encoded. The helper ends with the program, or when
// the program closes its standard input.
//
// Standard input, one line a formula:
//     typeset <number> <milliseconds> <formula, percent-encoded>
// Standard output, one line an answer, in the order of the formulas:
//     svg <number> <the SVG, percent-encoded>
//     failed <number> typeset|time|size

#include <QApplication>
#include <QByteArray>

#include "KVFormulaTypesetService.h"
#include "KVHelperLines.h"
#include "KVHelperSide.h"

namespace {

enum ExitCode { BadArguments = 2, ProgramGone = 4 };

// The page is never shown: no window system, no graphics card, and timers
// that run at full speed although the page is hidden.
void prepareHeadlessWebEngine()
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    for (const QByteArray flag : {QByteArray("--disable-gpu"), QByteArray("--disable-background-timer-throttling")}) {
        if (!flags.split(' ').contains(flag))
            flags += ' ' + flag;
    }
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
}

}

int main(int argc, char** argv)
{
    if (argc != 5)
        return BadArguments;
    if (!KVHelperSide::endsWithTheProgram(argv[1]))
        return ProgramGone;
    const KVFormulaRendererFiles files{KVHelperLines::decodedText(argv[3]), KVHelperLines::decodedText(argv[4]),
                                       QString::fromLocal8Bit(argv[2])};
    prepareHeadlessWebEngine();
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    KVFormulaTypesetService service(files);
    return QApplication::exec();
}
