#pragma once

#include <QSyntaxHighlighter>

// Shows every link of a card side blue and underlined, whatever colour the
// stored HTML gave it; the document and the card HTML keep their formats.
class KVSyntaxHighlighter : public QSyntaxHighlighter
{
    Q_OBJECT

public:
    explicit KVSyntaxHighlighter(QTextDocument* document);

protected:
    void highlightBlock(const QString& text) override;
};
