// win_bench DICE.EXE FLOOR.EXE FLOOR_COMCTL32.EXE [ROW...]
// Measures the dice against the floor under the same platform and prints
// one table; ROWs are rows measured elsewhere (size, core), printed first.
// FLOOR_COMCTL32 is the floor that also loads the common controls.
#include <windows.h>
#include <commctrl.h>

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dice_window.h"
#include "floor_window.h"
#include "test_support.h"
#include "texts.h"

namespace {

double Now()
{
    static LARGE_INTEGER frequency;
    if (!frequency.QuadPart) QueryPerformanceFrequency(&frequency);
    LARGE_INTEGER count;
    QueryPerformanceCounter(&count);
    return (double)count.QuadPart / frequency.QuadPart;
}

// A series' median, range, and the standard error of its median relative
// to the median, estimated from the interquartile range (the median's
// error is about 1.2533 sigma / sqrt(n), and sigma about IQR / 1.349),
// which one slow launch does not sway as it would a standard deviation.
struct Stats { double median, min, max, relativeError; };
Stats Summarise(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    auto quantile = [&](double p) {
        double at = p * (n - 1);
        size_t below = (size_t)at;
        return below + 1 < n ? values[below] + (at - below) * (values[below + 1] - values[below]) : values[below];
    };
    double median = quantile(0.5), iqr = quantile(0.75) - quantile(0.25);
    return {median, values.front(), values.back(), median > 0 ? 0.929 * iqr / sqrt((double)n) / median : 0};
}

// The ratio of two medians, and the half-width of its 95% interval.
struct Ratio { double value, plusMinus; };
Ratio RatioOf(Stats dice, Stats floor)
{
    double value = dice.median / floor.median;
    return {value, 1.96 * value * hypot(dice.relativeError, floor.relativeError)};
}

// Beyond this the launches spread so wide that something else on the
// machine took the time, and a start-up ratio would mean nothing: it could
// not tell the floor's own time (1.00x) from a miss of the 1.10x target by
// 0.15.  On an idle machine under Wine, the noisiest platform measured
// here, start-up ratios came to ±0.10 to ±0.16.  The key runs, each the
// sum of 10,000 keys, give their ratio whatever their spread: the ± says
// what it is worth.
const double kBusyPlusMinus = 0.25;

typedef const char *(__cdecl *WineGetVersion)(void);
typedef BOOL(WINAPI *IsWow64Process2Function)(HANDLE, USHORT *, USHORT *);

// Where these figures come from, as the system tells it: this build's
// width, Wine or Windows, and how Windows runs a 32-bit program.
std::string Platform()
{
    std::string platform = sizeof(void *) == 8 ? "x86-64, " : "32-bit, ";
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    auto wineVersion = (WineGetVersion)(void *)GetProcAddress(ntdll, "wine_get_version");
    platform += wineVersion ? std::string("Wine ") + wineVersion() : "Windows";
    auto isWow64Process2 = (IsWow64Process2Function)(void *)GetProcAddress(GetModuleHandleA("kernel32.dll"),
                                                                            "IsWow64Process2");
    USHORT process = 0, native = 0;
    BOOL wow64 = FALSE;
    if (isWow64Process2 && isWow64Process2(GetCurrentProcess(), &process, &native)) {
        if (native == IMAGE_FILE_MACHINE_ARM64) platform += " on ARM64";
        if (native == IMAGE_FILE_MACHINE_ARM64 && process) platform += ", x86 emulation";
        else if (process) platform += ", WoW64";
    } else if (IsWow64Process(GetCurrentProcess(), &wow64) && wow64) {
        platform += ", WoW64";
    }
    return platform;
}

void Row(const char *what, Stats dice, Stats floor, const char *unit, const char *target)
{
    static const std::string platform = Platform();
    printf("| %s | %s | %.0f %s (%.0f..%.0f) | %.0f %s (%.0f..%.0f) | %.2fx | %s |\n", what, platform.c_str(),
           dice.median, unit, dice.min, dice.max, floor.median, unit, floor.min, floor.max,
           dice.median / floor.median, target);
}

// 12345.6 as "12,346".
std::string Grouped(double value)
{
    std::string digits = std::to_string((long long)(value + 0.5)), grouped;
    for (size_t i = 0; i < digits.size(); i++) {
        if (i && (digits.size() - i) % 3 == 0) grouped += ',';
        grouped += digits[i];
    }
    return grouped;
}

// "1.04x ±0.05 FLOOR (dice 90 ms, 85..115; floor 87 ms, 80..112; COUNT)",
// or, where `launches` spread too wide for one, no ratio.
std::string Comparison(Stats dice, Stats floor, const char *floorName, const char *count, bool launches)
{
    Ratio ratio = RatioOf(dice, floor);
    char text[160];
    if (launches && ratio.plusMinus > kBusyPlusMinus)
        snprintf(text, sizeof text, "no ratio against %s: the machine was busy, the launches spread too wide "
                 "(±%.2f)", floorName, ratio.plusMinus);
    else
        snprintf(text, sizeof text, "%.2fx ±%.2f %s", ratio.value, ratio.plusMinus, floorName);
    auto figures = [](const char *who, Stats s) {
        return std::string(who) + " " + Grouped(s.median) + " ms, " + Grouped(s.min) + ".." + Grouped(s.max);
    };
    return std::string(text) + " (" + figures("dice", dice) + "; " + figures("floor", floor) + "; " + count + ")";
}

// Launches EXE once: milliseconds from creation to the first idle after the
// first paint, and with `memory`, private KiB after start and after 10,000
// keys.
struct LaunchFigures { double startMs, startKiB, rolledKiB; };
LaunchFigures Launch(const char *exe, bool memory)
{
    LaunchFigures figures = {};
    char commandLine[MAX_PATH];
    lstrcpynA(commandLine, exe, MAX_PATH);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process;
    double begin = Now();
    if (!CreateProcessA(exe, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "cannot start %s\n", exe);
        exit(1);
    }
    WaitForInputIdle(process.hProcess, 20000);
    figures.startMs = (Now() - begin) * 1000;
    if (memory) {
        HWND window = WaitForProcessWindow(process.dwProcessId, NULL);
        figures.startKiB = UsageOf(process.hProcess).privateBytes / 1024.0;
        for (int i = 0; window && i < 10000; i++)
            SendMessageA(window, WM_KEYDOWN, 'A', 1);
        figures.rolledKiB = UsageOf(process.hProcess).privateBytes / 1024.0;
    }
    TerminateProcess(process.hProcess, 0);
    WaitForSingleObject(process.hProcess, 5000);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return figures;
}

// Milliseconds for 10,000 key presses, each followed by the repaint it causes.
double KeyRun(HWND hwnd)
{
    double begin = Now();
    for (int i = 0; i < 10000; i++) {
        SendMessageA(hwnd, WM_KEYDOWN, 'A', 1);
        UpdateWindow(hwnd);
    }
    return (Now() - begin) * 1000;
}

// Five key runs in each window, the windows in turn.
std::vector<Stats> KeyRuns(std::vector<HWND> windows)
{
    std::vector<std::vector<double>> times(windows.size());
    for (int run = 0; run < 5; run++)
        for (size_t w = 0; w < windows.size(); w++)
            times[w].push_back(KeyRun(windows[w]));
    std::vector<Stats> stats;
    for (const std::vector<double> &t : times) stats.push_back(Summarise(t));
    return stats;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc < 4) {
        fprintf(stderr, "usage: win_bench DICE.EXE FLOOR.EXE FLOOR_COMCTL32.EXE [ROW...]\n");
        return 2;
    }
    printf("| measure | build | dice: median (min..max) | floor: median (min..max) | ratio | target |\n");
    printf("|---|---|---|---|---|---|\n");
    for (int i = 4; i < argc; i++) printf("%s\n", argv[i]);

    // One launch of each to warm the file cache, then all in turn, so that
    // drift in the machine's load falls on each alike.
    const int launches = 20;
    for (int exe = 1; exe <= 3; exe++)
        Launch(argv[exe], false);
    std::vector<double> diceStarts, floorStarts, comctlStarts;
    LaunchFigures dice = {}, floor = {};
    for (int run = 0; run < launches; run++) {
        bool last = run == launches - 1;
        dice = Launch(argv[1], last);
        floor = Launch(argv[2], last);
        diceStarts.push_back(dice.startMs);
        floorStarts.push_back(floor.startMs);
        comctlStarts.push_back(Launch(argv[3], false).startMs);
    }
    // The status bar needs COMCTL32, so the fair floor for start-up loads it
    // too (by import, as programs usually do); against the floor without it,
    // the rows below show what COMCTL32 alone costs.  Both floors carry the
    // program's manifest, which Windows processes at every start.
    Stats diceStart = Summarise(diceStarts), floorStart = Summarise(floorStarts);
    Stats comctlStart = Summarise(comctlStarts);
    Row("start to first idle, 20 launches, against the floor loading COMCTL32", diceStart, comctlStart, "ms",
        "<= 1.10x");
    Row("the same against the floor without COMCTL32", diceStart, floorStart, "ms", "(breakdown)");
    Row("the floor loading COMCTL32, against the floor without it", comctlStart, floorStart, "ms", "(breakdown)");

    HINSTANCE instance = GetModuleHandleA(NULL);
    RegisterDiceClass(instance);
    RegisterFloorClass(instance);
    HWND diceWindow = CreateDiceWindow(instance), floorWindow = CreateFloorWindow(instance);
    // The window's design costs a repaint of the status bar on every key:
    // without WS_CLIPCHILDREN, invalidating the whole client area takes the
    // status bar in too.  The fair floor for keys pays that as well: a
    // status bar with the same text along its bottom edge.
    HWND floorBarWindow = CreateFloorWindow(instance);
    InitCommonControls();
    CreateStatusWindowA(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | CCS_BOTTOM, szStatusText, floorBarWindow, 1);
    std::vector<Stats> keys = KeyRuns({diceWindow, floorBarWindow, floorWindow});
    Row("10,000 keys with repaint, 5 runs, against the floor with a status bar", keys[0], keys[1], "ms", "<= 1.10x");
    Row("the same against the bare floor", keys[0], keys[2], "ms", "(breakdown)");
    Row("the floor with a status bar, against the bare floor", keys[1], keys[2], "ms", "(breakdown)");
    ShowWindow(hStatus, SW_HIDE);
    Row("the dice with its status bar hidden, against the bare floor", KeyRuns({diceWindow})[0], keys[2], "ms",
        "(breakdown)");
    ShowWindow(hStatus, SW_SHOW);

    Stats one = {dice.startKiB, dice.startKiB, dice.startKiB, 0};
    Stats floorOne = {floor.startKiB, floor.startKiB, floor.startKiB, 0};
    Row("private memory after start", one, floorOne, "KiB", "-");
    Stats rolled = {dice.rolledKiB, dice.rolledKiB, dice.rolledKiB, 0};
    Stats floorRolled = {floor.rolledKiB, floor.rolledKiB, floor.rolledKiB, 0};
    Row("private memory after 10,000 keys", rolled, floorRolled, "KiB", "-");

    // The line the test kit's report carries: the two ratios the targets
    // hold, and the memory.
    printf("\nperformance: start-up %s; keys %s; memory %s -> %s KiB after 10,000 keys (floor %s -> %s)\n",
           Comparison(diceStart, comctlStart, "the floor", "20 launches each", true).c_str(),
           Comparison(keys[0], keys[1], "the floor with a status bar", "5 runs of 10,000 with repaint", false).c_str(), Grouped(dice.startKiB).c_str(),
           Grouped(dice.rolledKiB).c_str(), Grouped(floor.startKiB).c_str(), Grouped(floor.rolledKiB).c_str());
    return 0;
}
