#include "KVHelperSide.h"

#include <csignal>
#include <cstdlib>

#include <sys/prctl.h>
#include <unistd.h>

#include "KVHelperLines.h"

// The program may have gone before the signal was asked for.
bool KVHelperSide::endsWithTheProgram(const char* programId)
{
    const pid_t program = pid_t(std::strtol(programId, nullptr, 10));
    return prctl(PR_SET_PDEATHSIG, SIGKILL) == 0 && getppid() == program;
}

void KVHelperSide::send(FILE* stream, const QByteArrayList& fields)
{
    const QByteArray line = KVHelperLines::line(fields);
    fwrite(line.constData(), 1, size_t(line.size()), stream);
    fflush(stream);
}
