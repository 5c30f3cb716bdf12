#pragma once

class KVDatabase;

// The short way to the database facade of the process. It works on the
// connection of the last sign-in or account creation.
class KVDAOService
{
public:
    static KVDatabase* getDatabase();
};
