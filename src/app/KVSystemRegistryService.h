#pragma once

#include <QObject>

// Holds the wish to start the program with the system. This edition has no
// such start: the wish is taken and has no effect.
class KVSystemRegistryService : public QObject
{
    Q_OBJECT

public:
    static KVSystemRegistryService* instance();

    void setAutorun(bool autorun);
    bool getAutorun() const;

private:
    KVSystemRegistryService() = default;
};
