#pragma once

#include "KVExternalLinkWebPage.h"

// The page of the legal-text dialog: clicked links go to the system browser.
class KVLawProtectionDialogWebEnginePage : public KVExternalLinkWebPage
{
    Q_OBJECT

public:
    explicit KVLawProtectionDialogWebEnginePage(QObject* parent = nullptr);
};
