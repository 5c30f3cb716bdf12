#pragma once

#include <QString>

// A row whose fault would be a crash runs again in a child process of this
// very test program, so that a crash fails the row instead of ending the
// program. Freed memory is scribbled over there, so that a use after free
// shows at once.
class KVChildRow
{
public:
    // True inside the child, where the row does its work.
    static bool isChild();
    // Runs the current row in a child; empty when it passed there, else why not.
    static QString run();
};
