/*
 * Applies the static-document settings to the page's own settings during construction.
 */
#include "KVNewsPopupWebEnginePage.h"

KVNewsPopupWebEnginePage::KVNewsPopupWebEnginePage(QObject* parent)
    : KVExternalLinkWebPage(parent)
{
    applyStaticDocumentSettings(settings());
}
