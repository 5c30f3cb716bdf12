#pragma once

#include "KVConnection.h"

// What a media player learns of the card pane it sits in (the card text
// editor, which stands above the players): which part of the card the pane
// shows and in which view. The player decides its delete button from them.
class KVCardPane
{
public:
    virtual ~KVCardPane();

    virtual KVConnection::KVTextEditType getTextEditType() const = 0;
    // 1 on the learn view's card panes, 0 elsewhere.
    virtual int learnViewMode() const = 0;
};
