#pragma once

class KVMedia;

// The view that holds the vocabulary media of the card it edits (the card
// edit view, above the editor and the players). The delete buttons of the
// pictures and players in its vocabulary panes find it among their ancestors
// and hand it their medium.
class KVVocabMediaHolder
{
public:
    virtual ~KVVocabMediaHolder();

    // Deletes the medium and shows the card without it.
    virtual void slotDeleteAndUpdateVocabMedia(KVMedia* media) = 0;
};
