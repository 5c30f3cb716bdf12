/*
 * Gives the interface's virtual destructor its one definition, outside the header.
 */
#include "KVCardPane.h"

KVCardPane::~KVCardPane() = default;
