/*
 * Refuses every command: it logs an error and returns false, which callers read as not started.
 */
#include "KVLinuxAdministratorCommand.h"

#include "KVLogger.h"

bool KVLinuxAdministratorCommand::run(const QString& command)
{
    Q_UNUSED(command)
    KVLogger::instance()->logError(
        QStringLiteral("Running a command with administrator rights is not available on this platform; "
                       "nothing was run."));
    return false;
}
