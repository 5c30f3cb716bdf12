#pragma once

#include "KVExternalLinkWebPage.h"

// The page of the news popup: the server's news HTML runs without script and
// without access to files or other hosts, and clicked links go to the system
// browser.
class KVNewsPopupWebEnginePage : public KVExternalLinkWebPage
{
    Q_OBJECT

public:
    explicit KVNewsPopupWebEnginePage(QObject* parent = nullptr);
};
