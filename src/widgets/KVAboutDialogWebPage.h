#pragma once

#include "KVExternalLinkWebPage.h"

// The page of the about dialog's licence: clicked links go to the system browser.
class KVAboutDialogWebPage : public KVExternalLinkWebPage
{
    Q_OBJECT

public:
    explicit KVAboutDialogWebPage(QObject* parent = nullptr);
};
