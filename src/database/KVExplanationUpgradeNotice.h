#pragma once

#include <memory>

#include "KVDatabaseUpgradeNotice.h"

class KVExplanationDialog;

// The upgrade notice as an application-modal explanation without controls,
// painted first and then left standing for a fixed time.
class KVExplanationUpgradeNotice : public KVDatabaseUpgradeNotice
{
public:
    explicit KVExplanationUpgradeNotice(int waitMilliseconds = DefaultWaitMilliseconds);
    ~KVExplanationUpgradeNotice() override;

    void show() override;
    void close() override;

    static const int DefaultWaitMilliseconds;
    static const int PaintMilliseconds;

private:
    int m_waitMilliseconds;
    std::unique_ptr<KVExplanationDialog> m_pDialog;
};
