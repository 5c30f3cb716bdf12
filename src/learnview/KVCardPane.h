#pragma once

#include <QString>

class KVMediaContainer;
class QTextEdit;

// Puts a card side into a plain text pane: the card's images and formulas
// become the document's image resources; audio and video references show a
// fixed symbol.
class KVCardPane
{
public:
    static void setCardSide(QTextEdit* pane, const QString& html, KVMediaContainer* container);
    // The pane that settles into read-only display: no focus, menu, or interaction.
    static void makeReadOnly(QTextEdit* pane);
};
