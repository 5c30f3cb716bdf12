#pragma once

#include "KVAdministratorCommand.h"

// There is no interface here through which a program asks the user for
// administrator rights, so nothing is ever run.
class KVLinuxAdministratorCommand : public KVAdministratorCommand
{
public:
    bool run(const QString& command) override;
};
