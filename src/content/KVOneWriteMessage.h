#pragma once

// While one lives, a user action whose writes are refused is told once: the
// writes after the first refusal fail for the same reason (a full disk, say).
class KVOneWriteMessage
{
public:
    KVOneWriteMessage();
    ~KVOneWriteMessage();
    KVOneWriteMessage(const KVOneWriteMessage&) = delete;
    KVOneWriteMessage& operator=(const KVOneWriteMessage&) = delete;

    // False once the action running now has told a refusal.
    static bool mayTell();
    static void noteTold();

private:
    static int s_depth;
    static bool s_told;
};
