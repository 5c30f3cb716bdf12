/*
 * Declares a settings store that adds no state to its base class and overrides its read and its
 * write.
 */
#pragma once

#include "KVSystemRegistryDAO.h"

// The settings store of plain values.
class KVPublicSystemRegistryDAO : public KVSystemRegistryDAO
{
    Q_OBJECT

public:
    explicit KVPublicSystemRegistryDAO(QObject* parent = nullptr);

    bool writeToSystemRegistry(const QString& key, const QVariant& value) override;
    QVariant readFromSystemRegistry(const QString& key, QVariant defaultValue) override;
};
