/*
 * Takes the four numbers at construction; a QObject parent, if given, deletes the object.
 */
#include "KVLearnHistory.h"

KVLearnHistory::KVLearnHistory(int first, int second, int third, int fourth, QObject* parent)
    : QObject(parent)
    , m_first(first)
    , m_second(second)
    , m_third(third)
    , m_fourth(fourth)
{
}

KVLearnHistory::~KVLearnHistory() = default;
