#pragma once

// Whether the learn view is running a session and not editing the shown card.
// Cards on show for learning are not edited: a double click on a picture
// opens no formula dialog and no drag leaves an editor. The learn view above
// the editor switches it; the editor only reads it.
class KVLearningInProgress
{
public:
    static bool on;
};
