#include <QApplication>

#include "KVApplicationName.h"
#include "KVLogger.h"

int main(int argc, char* argv[])
{
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);
    QApplication::setApplicationName(KVApplicationName);

    KVLogger* logger = KVLogger::instance();
    logger->setLogLevel(KVLogger::Information);
    KVLogger::redirectDebugOutput();
    logger->logInformation(QStringLiteral("%1 started").arg(KVApplicationName));

    logger->logInformation(QStringLiteral("%1 stopped").arg(KVApplicationName));
    KVLogger::stopRedirectingDebugOutput();
    return 0;
}
