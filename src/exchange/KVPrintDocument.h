#pragma once

#include <QSet>
#include <QTextDocument>

// A card side laid out for printing. It shows only the pictures registered
// with it: an image naming any other file or address is left out, as Qt
// would otherwise load it from the disk or draw a broken-picture symbol.
class KVPrintDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit KVPrintDocument(QObject* parent = nullptr);

    void registerPicture(const QString& name, const QVariant& picture);
    void setCardHtml(const QString& html);

protected:
    QVariant loadResource(int type, const QUrl& name) override;

private:
    QSet<QString> m_pictures;
};
