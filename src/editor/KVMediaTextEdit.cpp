#include "KVMediaTextEdit.h"

KVMediaTextEdit::KVMediaTextEdit(QWidget* parent)
    : KVTextEdit(parent)
{
}

KVMediaTextEdit::~KVMediaTextEdit()
{
    // Objects and lists go while the subclass still stands.
    KVTextEdit::clear();
}
