/*
 * Keeps a record's options and deletes those nobody took.
 */
#include "KVCSVDataRow.h"

#include "KVMultipleChoiceOption.h"

KVCSVDataRow::~KVCSVDataRow()
{
    qDeleteAll(m_options);
}

void KVCSVDataRow::addOption(KVMultipleChoiceOption* option)
{
    m_options.append(option);
}

QList<KVMultipleChoiceOption*> KVCSVDataRow::takeOptions()
{
    QList<KVMultipleChoiceOption*> options;
    // The swap empties the row's list, so the destructor finds nothing.
    options.swap(m_options);
    return options;
}
