// The baseline of bench_startup: a bare program that shows one window, built
// as its own executable and linked with the same Qt modules as the program,
// so that both pay the same dynamic linking. Prints "window shown" once its
// event loop runs.
#include <cstdio>

#include <QApplication>
#include <QTimer>
#include <QWidget>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QWidget window;
    window.show();
    QTimer::singleShot(0, [&window] {
        std::printf(window.isVisible() ? "window shown\n" : "window hidden\n");
        std::fflush(stdout);
        QCoreApplication::exit(0);
    });
    return QApplication::exec();
}
