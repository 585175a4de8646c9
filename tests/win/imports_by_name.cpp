// The control for the planted-DLL test: a program without the dice's
// precautions, which imports UXTHEME and COMCTL32 by name as most programs
// do.  Started from the folder the test plants its stand-ins in, it writes
// which file of each DLL it got into imports_by_name.txt beside itself, one
// line each: the DLL's name, a tab, the file's full path in UTF-8.
#include <windows.h>
#include <commctrl.h>
#include <uxtheme.h>

#include <wchar.h>

#include <initializer_list>

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int)
{
    // Called, so that the linker keeps both imports.
    IsThemeActive();
    InitCommonControls();

    // Wide paths throughout: the folder may have any name.
    wchar_t report[MAX_PATH + 32];
    GetModuleFileNameW(NULL, report, MAX_PATH);
    wcscpy(wcsrchr(report, L'.'), L".txt");
    HANDLE file = CreateFileW(report, GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    if (file == INVALID_HANDLE_VALUE) return 1;
    for (const char *dll : {"uxtheme.dll", "comctl32.dll"}) {
        wchar_t path[MAX_PATH] = L"";
        GetModuleFileNameW(GetModuleHandleA(dll), path, MAX_PATH);
        char line[4 * MAX_PATH + 32];
        int length = wsprintfA(line, "%s\t", dll);
        length += WideCharToMultiByte(CP_UTF8, 0, path, -1, line + length, 4 * MAX_PATH, NULL, NULL) - 1;
        length += wsprintfA(line + length, "\r\n");
        DWORD written;
        WriteFile(file, line, length, &written, NULL);
    }
    CloseHandle(file);
    return 0;
}
