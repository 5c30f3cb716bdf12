#include "KVPrintDocument.h"

#include <QVariant>

KVPrintDocument::KVPrintDocument(QObject* parent)
    : QTextDocument(parent)
{
}

QVariant KVPrintDocument::loadResource(int, const QUrl&)
{
    return QVariant();
}
