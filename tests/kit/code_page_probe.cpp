// Carries the program's manifest and ends with the ANSI code page that
// Windows gave it: the one the program itself gets on this PC, which the
// kit's runner, without that manifest, cannot see in its own process.
#include <windows.h>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    return (int)GetACP();
}
