#pragma once

#include <QJsonObject>

#include "KVServerModule.h"

// The latest legal documents, in every language the program offers.
class KVServerLegalModule : public KVServerModule
{
public:
    using KVServerModule::KVServerModule;
    void registerCalls(KVServerCallTable& table) override;

    // The three documents, each with its text per language.
    static QJsonObject documents();
};
