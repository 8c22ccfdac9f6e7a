// The process entry: run the game and hand its result back as the exit code.
#include "platform.h"

int main()
{
    return WinMain();
}
