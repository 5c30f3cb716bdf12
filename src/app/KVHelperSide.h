#pragma once

#include <cstdio>

#include <QByteArrayList>

// What every helper program does on its side of the pipe: it ends with the
// program that started it and answers in the lines of KVHelperLines.
// Depends on Qt Core alone.
class KVHelperSide
{
public:
    // Killed with the program, whose process id is the helper's first
    // argument: nobody would read its answers, and a read that blocks would
    // keep it running for ever. False when the program has gone already.
    static bool endsWithTheProgram(const char* programId);
    static void send(FILE* stream, const QByteArrayList& fields);
};
