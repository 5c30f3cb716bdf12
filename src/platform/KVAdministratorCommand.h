#pragma once

#include <QString>

// Runs a command with administrator rights, where the platform offers a way
// to ask the user for them.
class KVAdministratorCommand
{
public:
    virtual ~KVAdministratorCommand();

    // True when the command was started with administrator rights.
    virtual bool run(const QString& command) = 0;

    static KVAdministratorCommand& platformCommand();
};

bool runCommandOnMacOSWithAdminPrivileges(const QString& command);
