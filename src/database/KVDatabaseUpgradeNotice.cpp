/*
 * Holds the out-of-line virtual destructor, so deleting through the base pointer reaches the
 * derived notice.
 */
#include "KVDatabaseUpgradeNotice.h"

KVDatabaseUpgradeNotice::~KVDatabaseUpgradeNotice() = default;
