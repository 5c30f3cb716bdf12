/*
 * Counts nested instances in a static depth; the outermost one clears the shared flag when it
 * begins and ends, and without an instance noteTold() changes nothing.
 */
#include "KVOneWriteMessage.h"

int KVOneWriteMessage::s_depth = 0;
bool KVOneWriteMessage::s_told = false;

KVOneWriteMessage::KVOneWriteMessage()
{
    if (s_depth++ == 0)
        s_told = false;
}

KVOneWriteMessage::~KVOneWriteMessage()
{
    if (--s_depth == 0)
        s_told = false;
}

bool KVOneWriteMessage::mayTell()
{
    return !s_told;
}

void KVOneWriteMessage::noteTold()
{
    if (s_depth > 0)
        s_told = true;
}
