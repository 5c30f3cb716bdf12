/*
 * Prepares Qt and the logger first, so that what the settings and system singletons log or throw
 * afterwards can be recorded; the event loop is not entered, and main returns 1 after a
 * KVException and 0 when all steps ran.
 */
#include <QApplication>

#include "KVApplicationName.h"
#include "KVException.h"
#include "KVLogger.h"
#include "KVRegistryDAOAccessor.h"
#include "KVSystemInformation.h"

// Brings up the core (logger, settings registries, system information), logs
// the version and ends; the windows come with the start-up sequence.
int main(int argc, char* argv[])
{
    // Has to be set before the application object is constructed; later it has no effect.
    QApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication application(argc, argv);

    KVLogger* logger = KVLogger::instance();
    logger->setLogLevel(KVLogger::Information);
    KVLogger::redirectDebugOutput();

    int exitCode = 0;
    try {
        KVRegistryDAOAccessor::instance();
        KVSystemInformation* systemInformation = KVSystemInformation::instance();
        logger->logInformation(QStringLiteral("%1 %2 (%3)")
                                   .arg(KVApplicationName, systemInformation->getProgramVersionString())
                                   .arg(systemInformation->getProgramVersion()));
        systemInformation->getUniqueSystemIdentifierAsString();
    } catch (const KVException& exception) {
        logger->logError(QString::fromUtf8(exception.what()));
        exitCode = 1;
    }

    KVLogger::stopRedirectingDebugOutput();
    return exitCode;
}
