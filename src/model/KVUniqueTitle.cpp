#include "KVUniqueTitle.h"

#include "KVLanguageText.h"
#include "texts/dao-lessons.h"

QString KVUniqueTitle::numbered(const QString& title, int number)
{
    if (number <= 0)
        return title;
    // One multi-argument arg: chained calls would fill placeholders inside the title.
    return KVLanguageText::sys(KVTextId::TitleNumbered).arg(title, QString::number(number));
}
