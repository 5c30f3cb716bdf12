/*
 * Adds nothing to the link handling it inherits and only passes the parent on.
 */
#include "KVAboutDialogWebPage.h"

KVAboutDialogWebPage::KVAboutDialogWebPage(QObject* parent)
    : KVExternalLinkWebPage(parent)
{
}
