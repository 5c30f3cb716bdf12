#include "KVStartup.h"

int main(int argc, char* argv[])
{
    return KVStartup::run(argc, argv);
}
