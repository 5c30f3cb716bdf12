/*
 * Lays out a card side and strips images whose names aren't in m_pictures, so registerPicture has
 * to run before setCardHtml.
 */
#include "KVPrintDocument.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>
#include <QVariant>

KVPrintDocument::KVPrintDocument(QObject* parent)
    : QTextDocument(parent)
{
}

void KVPrintDocument::registerPicture(const QString& name, const QVariant& picture)
{
    addResource(QTextDocument::ImageResource, QUrl(name), picture);
    m_pictures.insert(name);
}

void KVPrintDocument::setCardHtml(const QString& html)
{
    setHtml(html);
    QList<int> strangers;
    for (QTextBlock block = begin(); block.isValid(); block = block.next()) {
        for (QTextBlock::iterator part = block.begin(); !part.atEnd(); ++part) {
            const QTextCharFormat format = part.fragment().charFormat();
            if (format.isImageFormat() && !m_pictures.contains(format.toImageFormat().name())) {
                // Positions are prepended so that deletion runs from the end: with strangers at 3
                // and 7, deleting 3 first would move the other to 6. Equal images side by side can
                // share one fragment, hence the loop over its length.
                for (int offset = 0; offset < part.fragment().length(); ++offset)
                    strangers.prepend(part.fragment().position() + offset);
            }
        }
    }
    QTextCursor cursor(this);
    for (const int position : strangers) {
        cursor.setPosition(position);
        cursor.deleteChar();
    }
}

QVariant KVPrintDocument::loadResource(int, const QUrl&)
{
    return QVariant();
}
