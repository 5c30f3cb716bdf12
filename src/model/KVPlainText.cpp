#include "KVPlainText.h"

#include <QTextDocumentFragment>

QString KVPlainText::fromHtml(const QString& html)
{
    return QTextDocumentFragment::fromHtml(html).toPlainText();
}

QString KVPlainText::oneLine(const QString& text, int maximumLength)
{
    return QString(text).replace(QLatin1Char('\n'), QLatin1Char(' ')).left(maximumLength);
}
