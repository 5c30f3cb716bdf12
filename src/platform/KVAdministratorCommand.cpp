/*
 * Hands a command to the platform's implementation and logs whether it started.
 */
#include "KVAdministratorCommand.h"

#include "KVLinuxAdministratorCommand.h"
#include "KVLogger.h"

KVAdministratorCommand::~KVAdministratorCommand() = default;

KVAdministratorCommand& KVAdministratorCommand::platformCommand()
{
    // Built on the first call and shared by all callers, who must not delete it.
    static KVLinuxAdministratorCommand command;
    return command;
}

bool runCommandOnMacOSWithAdminPrivileges(const QString& command)
{
    // True means started, not that the command succeeded.
    const bool started = KVAdministratorCommand::platformCommand().run(command);
    KVLogger::instance()->logNotice(started ? QStringLiteral("Executed process with Admin Privileges")
                                            : QStringLiteral("Failed executing process with Admin Privileges"));
    return started;
}
