/*
 * Gives the interface's virtual destructor its one definition.
 */
#include "KVVocabMediaHolder.h"

KVVocabMediaHolder::~KVVocabMediaHolder() = default;
