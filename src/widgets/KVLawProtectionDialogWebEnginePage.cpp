/*
 * Adds only a distinct type; its behaviour comes from KVExternalLinkWebPage.
 */
#include "KVLawProtectionDialogWebEnginePage.h"

KVLawProtectionDialogWebEnginePage::KVLawProtectionDialogWebEnginePage(QObject* parent)
    : KVExternalLinkWebPage(parent)
{
}
