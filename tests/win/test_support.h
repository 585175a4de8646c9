// What the Windows tests and the benchmark share: the window's fixed
// numbers as the tests know them, the expected texts, a message pump with a
// time limit, finding another process's window and reading its usage, and
// a check of the painted digit line that says what it saw.
#ifndef TESTS_WIN_TEST_SUPPORT_H
#define TESTS_WIN_TEST_SUPPORT_H

#include <windows.h>
#include <psapi.h>

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "dice.h"

// The menu commands' identifiers, which other programs may send.
const UINT kExitCommand = 40001;
const UINT kUsageCommand = 40002;
const UINT kAboutCommand = 40003;

// The expected texts, made from UTF-8 by the platform's own converters
// rather than copied from the program: Shift_JIS bytes, and UTF-16.
inline std::wstring Wide(const char *utf8)
{
    wchar_t wide[256];
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 256);
    return wide;
}
inline std::string Sjis(const char *utf8)
{
    char bytes[512];
    WideCharToMultiByte(932, 0, Wide(utf8).c_str(), -1, bytes, sizeof bytes, NULL, NULL);
    return bytes;
}
// Paths are printed as UTF-8 whatever the code page, so that a folder's
// Japanese name reaches the report intact.
inline std::string Utf8(const std::wstring &wide)
{
    std::string bytes(wide.size() * 3 + 1, '\0');
    bytes.resize(WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, &bytes[0], (int)bytes.size(), NULL, NULL));
    if (!bytes.empty()) bytes.pop_back();  // the terminator
    return bytes;
}

inline std::string WindowText(HWND hwnd)
{
    char text[512] = "";
    GetWindowTextA(hwnd, text, sizeof text);
    return text;
}

inline bool RunsUnderWine()
{
    return GetProcAddress(GetModuleHandleA("ntdll.dll"), "wine_get_version") != NULL;
}

// Pumps this thread's messages until done() holds or the time is up.
template <typename Done>
bool PumpUntil(Done done, DWORD timeoutMs = 5000)
{
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) {  // keep it for the test to see
                PostQuitMessage((int)msg.wParam);
                break;
            }
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        if (done()) return true;
        if (GetTickCount() - start >= timeoutMs) return false;
        MsgWaitForMultipleObjects(0, NULL, FALSE, 20, QS_ALLINPUT);
    }
}

// A visible top-level window of the class (any class for NULL) in the
// process, or with pid 0 in any process but this one; NULL after 15 s.
struct ProcessWindow { DWORD pid; const char *cls; HWND found; };
inline BOOL CALLBACK FindProcessWindow(HWND hwnd, LPARAM param)
{
    ProcessWindow *want = (ProcessWindow *)param;
    DWORD pid = 0;
    char cls[32];
    GetWindowThreadProcessId(hwnd, &pid);
    bool ofProcess = want->pid ? pid == want->pid : pid != GetCurrentProcessId();
    if (ofProcess && IsWindowVisible(hwnd) &&
        (!want->cls || (GetClassNameA(hwnd, cls, sizeof cls) && !strcmp(cls, want->cls)))) {
        want->found = hwnd;
        return FALSE;
    }
    return TRUE;
}
inline HWND WaitForProcessWindow(DWORD pid, const char *cls)
{
    ProcessWindow want = {pid, cls, NULL};
    PumpUntil([&] {
        EnumWindows(FindProcessWindow, (LPARAM)&want);
        return want.found != NULL;
    }, 15000);
    return want.found;
}

// What another process holds.  Wine reports neither GDI nor USER object
// counts (0) nor PrivateUsage for another process; its PagefileUsage is the
// process's resident private memory, and on Windows the same commit charge
// as PrivateUsage.
struct Usage { DWORD user, gdi; SIZE_T privateBytes; };
inline Usage UsageOf(HANDLE process)
{
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    GetProcessMemoryInfo(process, (PROCESS_MEMORY_COUNTERS *)&memory, sizeof memory);
    return {GetGuiResources(process, GR_USEROBJECTS), GetGuiResources(process, GR_GDIOBJECTS),
            memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage};
}

// A width x height picture, top row first: the window's client area from
// (10, 10) when text is NULL, else text drawn as TextOutA draws it in the
// default font on white.
inline std::vector<DWORD> LinePicture(HWND hwnd, const char *text, int width, int height)
{
    HDC windowDc = GetDC(hwnd), memDc = CreateCompatibleDC(windowDc);
    HBITMAP bitmap = CreateCompatibleBitmap(windowDc, width, height);
    HGDIOBJ old = SelectObject(memDc, bitmap);
    if (!text) {
        BitBlt(memDc, 0, 0, width, height, windowDc, 10, 10, SRCCOPY);
    } else {
        RECT all = {0, 0, width, height};
        FillRect(memDc, &all, (HBRUSH)GetStockObject(WHITE_BRUSH));
        TextOutA(memDc, 0, 0, text, lstrlenA(text));
    }
    SelectObject(memDc, old);
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof info.bmiHeader, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    std::vector<DWORD> pixels(width * height);
    GetDIBits(memDc, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memDc);
    ReleaseDC(hwnd, windowDc);
    return pixels;
}

inline SIZE LineExtent(HWND hwnd, const std::string &line)
{
    HDC dc = GetDC(hwnd);
    SIZE extent = {0, 0};
    GetTextExtentPoint32A(dc, line.c_str(), (int)line.size(), &extent);
    ReleaseDC(hwnd, dc);
    return extent;
}

// Whether the client area at (10, 10) shows the line, plus a margin that
// must stay white.
inline bool LineShows(HWND hwnd, const std::string &line)
{
    SIZE extent = LineExtent(hwnd, line);
    int width = extent.cx + 30, height = extent.cy + 4;
    return LinePicture(hwnd, NULL, width, height) == LinePicture(hwnd, line.c_str(), width, height);
}

// What the window shows at (10, 10), in words: read back a character at a
// time by drawing each candidate after what is read so far.  Where that
// fails, the picture is saved as a bitmap file and its path given.
inline std::string PaintedLine(HWND hwnd)
{
    RECT client;
    GetClientRect(hwnd, &client);
    int width = client.right - 10, height = LineExtent(hwnd, "0").cy + 4;
    std::vector<DWORD> shot = LinePicture(hwnd, NULL, width, height);
    // Whether the picture's columns left of `columns` show `text`.
    auto showsUpTo = [&](const std::string &text, int columns) {
        std::vector<DWORD> drawn = LinePicture(hwnd, text.c_str(), width, height);
        for (int y = 0; y < height; y++)
            if (memcmp(&shot[y * width], &drawn[y * width], columns * sizeof(DWORD))) return false;
        return true;
    };
    std::string read;
    while (read.size() < 48) {
        if (showsUpTo(read, width)) return "\"" + read + "\"";
        size_t before = read.size();
        for (char c : std::string("0123456789,- ")) {  // the space last: it fits any blank
            int columns = LineExtent(hwnd, read + c).cx;
            if (columns <= width && showsUpTo(read + c, columns)) {
                read += c;
                break;
            }
        }
        if (read.size() == before) break;
    }
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    std::wstring path = temp + std::wstring(L"painted-line.bmp");
    BITMAPINFOHEADER header = {sizeof header, width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    DWORD size = (DWORD)(shot.size() * sizeof(DWORD));
    BITMAPFILEHEADER file = {0x4D42, (DWORD)(sizeof file + sizeof header) + size, 0, 0,
                             (DWORD)(sizeof file + sizeof header)};
    HANDLE out = CreateFileW(path.c_str(), GENERIC_WRITE, 0, NULL, CREATE_ALWAYS, 0, NULL);
    DWORD written;
    WriteFile(out, &file, sizeof file, &written, NULL);
    WriteFile(out, &header, sizeof header, &written, NULL);
    WriteFile(out, shot.data(), size, &written, NULL);
    CloseHandle(out);
    return "a picture that reads as no line (from \"" + read + "\" on), saved as " + Utf8(path);
}

// Whether the window shows one of the lines within 5 s; the failure says
// what it showed.
inline ::testing::AssertionResult LineIsPaintedSoon(HWND hwnd, const std::vector<std::string> &lines)
{
    if (PumpUntil([&] {
            for (const std::string &line : lines)
                if (LineShows(hwnd, line)) return true;
            return false;
        }))
        return ::testing::AssertionSuccess();
    ::testing::AssertionResult failure = ::testing::AssertionFailure();
    failure << "got " << PaintedLine(hwnd) << ", expected";
    for (const std::string &line : lines) failure << " \"" << line << "\"";
    return failure;
}
inline ::testing::AssertionResult LineIsPaintedSoon(HWND hwnd, const std::string &line)
{
    return LineIsPaintedSoon(hwnd, std::vector<std::string>{line});
}

inline std::string ExpectedLine(int d0, int d1, int d2, int d3)
{
    char line[32];
    wsprintfA(line, "%2d,%2d,%2d,%2d", d0, d1, d2, d3);
    return line;
}

// The line a roll in the given second shows, worked out without disturbing
// the digits of a window in this process.
inline std::string LineOfSecond(int64_t second)
{
    int32_t shown[4];
    memcpy(shown, DiceDigits, sizeof shown);
    RollDigitsAt(second);
    std::string line = ExpectedLine(DiceDigits[0], DiceDigits[1], DiceDigits[2], DiceDigits[3]);
    memcpy(DiceDigits, shown, sizeof shown);
    return line;
}

#endif
