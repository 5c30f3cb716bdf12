/*
 * Gives the interface's virtual destructor its one out-of-line definition.
 */
#include "KVPlatformIdentity.h"

KVPlatformIdentity::~KVPlatformIdentity() = default;
