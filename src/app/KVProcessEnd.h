#pragma once

// Ends the process at once, without unwinding: the start-up checks and the
// login window end the program from where they stand.
class KVProcessEnd
{
public:
    [[noreturn]] static void now(int exitCode);
};
