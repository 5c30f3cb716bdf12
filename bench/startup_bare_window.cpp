// The baseline of bench_startup: a bare program that shows one window, built
// as its own executable and linked with the same Qt modules as the program,
// so that both pay the same dynamic linking. Prints "window shown" once its
// window has painted.
#include <QApplication>
#include <QWidget>

#include "KVBenchFirstPaintAnnouncer.h"

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    KVBenchFirstPaintAnnouncer announcer([](QWidget&) { return true; });
    QWidget window;
    window.show();
    return QApplication::exec();
}
