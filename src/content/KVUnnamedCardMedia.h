#pragma once

// An editor stores a card's new picture, sound or video before the card's
// text that names it. A process killed in between, or a card store that
// failed after it, leaves a medium that no card shows; the next sync would
// send it. The settlement removes such media while the server has never
// received them: their rows go, and their files go the way of the media
// store's leftovers (see KVMediaStoreFiles). Vocabulary, lesson, font and
// formula media are no card text's to name and stay.
class KVUnnamedCardMedia
{
public:
    // Only at sign-in, before any editor holds a card and before any sync.
    // Returns how many media it removed.
    static int settle();
};
