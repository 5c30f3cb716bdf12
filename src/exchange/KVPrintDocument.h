#pragma once

#include <QTextDocument>

// A card side laid out for printing. It shows only the pictures registered
// with it: card HTML naming any other file or address loads nothing.
class KVPrintDocument : public QTextDocument
{
    Q_OBJECT

public:
    explicit KVPrintDocument(QObject* parent = nullptr);

protected:
    QVariant loadResource(int type, const QUrl& name) override;
};
