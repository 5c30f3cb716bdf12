/*
 * Gives the interface's virtual destructor its one definition.
 */
#include "KVFormulaMediaStore.h"

KVFormulaMediaStore::~KVFormulaMediaStore() = default;
