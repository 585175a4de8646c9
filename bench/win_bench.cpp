// win_bench [--budget SECONDS] [--rounds LAUNCHES,KEY_RUNS,KEYS] [--confidence P] [--busy-keys MS]
//           DICE.EXE FLOOR.EXE FLOOR_COMCTL32.EXE [ROW...]
// Measures the dice against the floor under the same platform and prints
// one table, row by row as each finishes, then the performance line; ROWs
// are rows measured elsewhere (size, core), printed first.
// FLOOR_COMCTL32 is the floor that also loads the common controls, the one
// start-up and memory are compared with.
//   --budget      seconds to fit the rounds and keys to (default 120), from
//                 a short first run; the keys are fitted again to what the
//                 launch rounds leave, and both kinds of rounds stop, six
//                 at a time, before the next six and what follows would
//                 pass it; at least 12 launch rounds and 6 key rounds
//                 whatever it takes
//   --rounds      fixed counts instead, each count of rounds 0 or a multiple
//                 of 6 of at least 12 launch rounds or 6 key rounds, and 100
//                 to 10,000 keys; 0 key runs leaves out keys and memory
//   --confidence  the least confidence of the intervals (default 0.95)
//   --busy-keys   a stand-in window in the dice's place for the key runs: the
//                 floor with a status bar, busy for MS ms on every key
// Where the dice's launch fails, or a floor's twice running, it prints
// "no figures: " and why, and exits 3.
#include <windows.h>
#include <commctrl.h>
#include <psapi.h>

#include <math.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "bench_stats.h"
#include "dice_window.h"
#include "floor_window.h"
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

// Printed and flushed at once, so that a kill at the runner's limit keeps
// every row already finished.
void Print(const std::string &line)
{
    fputs((line + "\n").c_str(), stdout);
    fflush(stdout);
}

std::string Format(const char *format, ...)
{
    char text[1024];
    va_list arguments;
    va_start(arguments, format);
    vsnprintf(text, sizeof text, format, arguments);
    va_end(arguments);
    return text;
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

std::string FileName(const char *path)
{
    const char *slash = std::max(strrchr(path, '\\'), strrchr(path, '/'));
    return slash ? slash + 1 : path;
}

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

double confidence = 0.95;

double Median(const std::vector<double> &values)
{
    return MedianWithInterval(values, confidence).median;
}

// "1.04x (95.86% 0.98..1.11)": the median of the per-round ratios and its interval.
std::string RatioText(const MedianInterval &ratio)
{
    return Format("%.2fx (%s ", ratio.median, Percent(ratio.confidence).c_str()) + IntervalText(ratio.low, ratio.high) +
           ")";
}

// One row: each series' median (min..max), and the paired ratio.
void Row(const std::string &what, const std::vector<double> &dice, const std::vector<double> &floor,
         const char *unit, const char *target)
{
    static const std::string platform = Platform();
    auto figures = [&](const std::vector<double> &v) {
        return Format("%s %s (%s..%s)", Grouped(Median(v)).c_str(), unit,
                      Grouped(*std::min_element(v.begin(), v.end())).c_str(),
                      Grouped(*std::max_element(v.begin(), v.end())).c_str());
    };
    MedianInterval ratio = MedianWithInterval(PairedRatios(dice, floor), confidence);
    // One value each (memory) has no interval.
    std::string ratioText = dice.size() > 1 ? RatioText(ratio) : Format("%.2fx", ratio.median);
    Print("| " + what + " | " + platform + " | " + figures(dice) + " | " + figures(floor) + " | " + ratioText +
          " | " + target + " |");
}

// Wider than this, the rounds spread so wide that something else on the
// machine took the time: a median ratio alone would read as a finding (0.61x
// from 0.45..4.21 as 39% faster), so the line gives the interval alone.
bool TooWide(const MedianInterval &ratio)
{
    return ratio.high - ratio.low > 0.5;
}

[[noreturn]] void NoFigures(const std::string &why)
{
    Print("no figures: " + why);
    exit(3);
}

// ---- Launches, each checked ------------------------------------------------

struct FindWindowOf { DWORD pid; HWND found; };
BOOL CALLBACK VisibleTopLevel(HWND hwnd, LPARAM lParam)
{
    auto *want = (FindWindowOf *)lParam;
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    if (pid != want->pid || !IsWindowVisible(hwnd) || GetWindow(hwnd, GW_OWNER)) return TRUE;
    want->found = hwnd;
    return FALSE;
}

const DWORD kIdleLimitMs = 10000;

// A program started and checked: idle within the limit (WaitForInputIdle
// returned 0), still running, and showing a visible top-level window.
// `ms` is from creation to that first idle; `failure` says what went wrong.
struct Started { PROCESS_INFORMATION process; HWND window; double ms, seconds; std::string failure; };

void End(Started &started)
{
    if (!started.process.hProcess) return;
    TerminateProcess(started.process.hProcess, 0);
    WaitForSingleObject(started.process.hProcess, 5000);
    CloseHandle(started.process.hThread);
    CloseHandle(started.process.hProcess);
    started.process = {};
}

Started Start(const char *exe)
{
    Started started = {};
    char commandLine[MAX_PATH + 2];
    snprintf(commandLine, sizeof commandLine, "\"%s\"", exe);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    double begin = Now();
    if (!CreateProcessA(exe, commandLine, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &started.process)) {
        started.failure = FileName(exe) + Format(" could not be started, error %lu", GetLastError());
        return started;
    }
    DWORD idle = WaitForInputIdle(started.process.hProcess, kIdleLimitMs);
    started.ms = (Now() - begin) * 1000;
    DWORD exitCode = 0;
    if (WaitForSingleObject(started.process.hProcess, 0) == WAIT_OBJECT_0) {
        GetExitCodeProcess(started.process.hProcess, &exitCode);
        started.failure = FileName(exe) + Format(" ended with exit code %lu (0x%08lX) before it had a window",
                                                 exitCode, exitCode);
    } else if (idle == WAIT_TIMEOUT) {
        started.failure = FileName(exe) + Format(" was never idle within %lu s", kIdleLimitMs / 1000);
    } else if (idle != 0) {
        started.failure = FileName(exe) + Format(" could not be waited for (WaitForInputIdle error %lu)",
                                                 GetLastError());
    } else {
        FindWindowOf want = {started.process.dwProcessId, NULL};
        EnumWindows(VisibleTopLevel, (LPARAM)&want);
        started.window = want.found;
        if (!started.window) started.failure = FileName(exe) + " was idle with no visible window";
    }
    if (!started.failure.empty()) End(started);
    return started;
}

// One launch of a program for the rounds: its milliseconds to first idle;
// where it fails, the dice ends the benchmark, and a floor is tried once
// more before it does.
int retried = 0;
double Launch(const char *exe, bool isDice)
{
    Started started = Start(exe);
    if (!started.failure.empty() && !isDice) {
        retried++;
        Print("note: retried a launch: " + started.failure);
        started = Start(exe);
    }
    if (!started.failure.empty()) NoFigures(started.failure);
    End(started);
    return started.ms;
}

// ---- Memory ------------------------------------------------------------------

// Private memory of another process in KiB, and the counter it came from:
// Wine reports no PrivateUsage for another process; its PagefileUsage is
// the resident private memory, and on Windows the same commit charge.
// Where Windows gives no counters, why, and no figure.
std::string PrivateKiB(HANDLE process, const char *exe, double *kib, const char **counter)
{
    PROCESS_MEMORY_COUNTERS_EX memory = {};
    memory.cb = sizeof memory;
    if (!GetProcessMemoryInfo(process, (PROCESS_MEMORY_COUNTERS *)&memory, sizeof memory))
        return FileName(exe) + Format(" gave no memory counters (GetProcessMemoryInfo error %lu)", GetLastError());
    *counter = memory.PrivateUsage ? "PrivateUsage" : "PagefileUsage";
    *kib = (memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage) / 1024.0;
    return "";
}

// After start and after `keys` keys, each sent with a time limit so that a
// hung window cannot hold the benchmark; "" where all went well.
struct Memory { double startKiB, rolledKiB; const char *counter; std::string failure; };
Memory MemoryOf(const char *exe, int keys, bool isDice)
{
    Memory memory = {0, 0, "", ""};
    Started started = Start(exe);
    if (!started.failure.empty() && !isDice) {
        retried++;
        Print("note: retried a launch: " + started.failure);
        started = Start(exe);
    }
    if (!started.failure.empty()) {
        memory.failure = started.failure;
        return memory;
    }
    memory.failure = PrivateKiB(started.process.hProcess, exe, &memory.startKiB, &memory.counter);
    for (int i = 0; i < keys && memory.failure.empty(); i++) {
        DWORD_PTR result;
        if (!SendMessageTimeoutA(started.window, WM_KEYDOWN, 'A', 1, SMTO_ABORTIFHUNG, 5000, &result))
            memory.failure = FileName(exe) + Format(" took no key %d of %d within 5 s", i + 1, keys);
    }
    if (memory.failure.empty())
        memory.failure = PrivateKiB(started.process.hProcess, exe, &memory.rolledKiB, &memory.counter);
    End(started);
    return memory;
}

// ---- Key runs in windows of this process -------------------------------------

// Milliseconds for `keys` key presses, each followed by the repaint it causes.
double KeyRun(HWND hwnd, int keys)
{
    double begin = Now();
    for (int i = 0; i < keys; i++) {
        SendMessageA(hwnd, WM_KEYDOWN, 'A', 1);
        UpdateWindow(hwnd);
    }
    // A pixel read back waits until the drawing sent so far is done (under
    // Wine a round trip to the X server), so that a run counts its keys
    // drawn, not only queued: a short run otherwise looks several times
    // faster than a long one, and the budget is fitted from a short one.
    HDC dc = GetDC(hwnd);
    GetPixel(dc, 0, 0);
    ReleaseDC(hwnd, dc);
    return (Now() - begin) * 1000;
}

// The stand-in for the dice's window: busy for a fixed time on each key,
// timed by the performance counter (Sleep's length depends on the timer's
// resolution), then as the floor with a status bar.
double busyKeyMs = 0;
WNDPROC floorProc;
LRESULT CALLBACK BusyKeyProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_KEYDOWN)
        for (double until = Now() + busyKeyMs / 1000; Now() < until;) {
        }
    return CallWindowProcA(floorProc, hwnd, message, wParam, lParam);
}

HWND FloorWithStatusBar(HINSTANCE instance)
{
    // The window's design costs a repaint of the status bar on every key:
    // without WS_CLIPCHILDREN, invalidating the whole client area takes the
    // status bar in too.  The fair floor for keys pays that as well: a
    // status bar with the same text along its bottom edge.
    HWND window = CreateFloorWindow(instance);
    CreateStatusWindowA(WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP | CCS_BOTTOM, szStatusText, window, 1);
    return window;
}

// Side by side along the top of the screen, none covering another, so that
// each repaints all of itself.
bool SideBySide(const std::vector<HWND> &windows)
{
    int x = 0;
    bool placed = true;
    for (HWND hwnd : windows) {
        RECT r;
        GetWindowRect(hwnd, &r);
        placed = SetWindowPos(hwnd, HWND_TOP, x, 0, 0, 0, SWP_NOSIZE | SWP_SHOWWINDOW) && placed;
        x += r.right - r.left + 10;
    }
    return placed;
}

// Brought to the top before each run, where Windows' foreground lock lets it.
int onTop = 0, runs = 0;
void ToTop(HWND hwnd)
{
    SetForegroundWindow(hwnd);
    BringWindowToTop(hwnd);
    runs++;
    onTop += GetForegroundWindow() == hwnd;
}

// Says where the rounds of one kind stopped short of their plan.
void SayStoppedShort(const char *kind, int run, int planned)
{
    Print(Format("%s rounds: %d of %d, the rest would have passed the budget", kind, run, planned));
}

// Rounds of key runs over three windows in the six orders in turn; with a
// deadline, they stop after a whole six where the next six and what
// follows the key rounds would end after it.
std::vector<std::vector<double>> KeyRounds(const std::vector<HWND> &windows, int rounds, int keys,
                                           double deadline = 0)
{
    std::vector<std::vector<double>> times(windows.size());
    double begin = Now();
    for (int round = 0; round < rounds; round++) {
        double soFar = Now() - begin;
        if (deadline && StopAfterSet(round, RoundUpTo(kMinKeyRounds, kOrders), soFar, deadline - Now(),
                                     round ? kRoundsAfterKeys * soFar / round : 0))
            break;
        int order[3];
        RoundOrder(round, order);
        for (int w : order) {
            if (w >= (int)windows.size()) continue;
            ToTop(windows[w]);
            times[w].push_back(KeyRun(windows[w], keys));
        }
    }
    return times;
}

bool ParseFlag(char **&argv, const char *flag, const char **value)
{
    if (!argv[0] || !argv[1] || strcmp(argv[0], flag)) return false;
    *value = argv[1];
    argv += 2;
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    double budget = 120;
    BenchPlan plan = {0, 0, 0};
    bool fixed = false;
    const char *value;
    char **arg = argv + 1;
    for (bool more = true; more;) {
        more = true;
        if (ParseFlag(arg, "--budget", &value)) budget = atof(value);
        else if (ParseFlag(arg, "--confidence", &value)) confidence = atof(value);
        else if (ParseFlag(arg, "--busy-keys", &value)) busyKeyMs = atof(value);
        else if (ParseFlag(arg, "--rounds", &value)) {
            int used = 0;
            fixed = true;
            std::string problem = "'" + std::string(value) + "': expected three counts, as 36,6,100";
            if (sscanf(value, "%d,%d,%d%n", &plan.launchRounds, &plan.keyRounds, &plan.keys, &used) == 3 &&
                !value[used])
                problem = PlanProblem(plan);
            if (!problem.empty()) {
                fprintf(stderr, "win_bench: --rounds %s\n", problem.c_str());
                return 2;
            }
        } else more = false;
    }
    if (argv + argc - arg < 3 || !(budget > 0 && isfinite(budget)) || !(confidence > 0 && confidence < 1)) {
        fprintf(stderr, "usage: win_bench [--budget SECONDS] [--rounds LAUNCHES,KEY_RUNS,KEYS] [--confidence P] "
                        "[--busy-keys MS] DICE.EXE FLOOR.EXE FLOOR_COMCTL32.EXE [ROW...]\n");
        return 2;
    }
    const char *exes[3] = {arg[0], arg[1], arg[2]};
    std::string names[3] = {FileName(exes[0]), FileName(exes[1]), FileName(exes[2])};
    Print("| measure | build | dice: median (min..max) | floor: median (min..max) | ratio (confidence, interval) | "
          "target |");
    Print("|---|---|---|---|---|---|");
    for (char **row = arg + 3; *row; row++) Print(*row);

    // The first, cold launch of each, reported apart: a scanner's first
    // look at a new file shows there.  It also times a round for the budget.
    // They go in one fixed order, the later ones finding more of the system
    // loaded, so they are figures alone, no ratio.  COMCTL32 is loaded here
    // first, so that the dice's launch does not bring its file in alone.
    InitCommonControls();
    double started = Now(), begin = started, cold[3];
    for (int exe = 0; exe < 3; exe++) cold[exe] = Launch(exes[exe], exe == 0);
    double launchRoundSeconds = Now() - begin;
    Print("| first (cold) launch to first idle, the dice first, then " + names[1] + ", then " + names[2] +
          " | " + Platform() + " | " + Grouped(cold[0]) + " ms | " + Grouped(cold[2]) +
          " ms | - (fixed order) | (breakdown) |");

    HINSTANCE instance = GetModuleHandleA(NULL);
    double deadline = fixed ? 0 : started + budget;
    RegisterDiceClass(instance);
    RegisterFloorClass(instance);
    HWND diceWindow, floorBarWindow = FloorWithStatusBar(instance), floorWindow = CreateFloorWindow(instance);
    const char *diceWindowName = "the dice's window";
    if (busyKeyMs <= 0) {
        diceWindow = CreateDiceWindow(instance);
    } else {
        diceWindow = FloorWithStatusBar(instance);
        floorProc = (WNDPROC)SetWindowLongPtrA(diceWindow, GWLP_WNDPROC, (LONG_PTR)BusyKeyProc);
        diceWindowName = "the busy-key stand-in";
    }
    std::vector<HWND> keyWindows = {diceWindow, floorBarWindow, floorWindow};
    bool placed = SideBySide(keyWindows);
    double keySeconds = 0;
    if (!fixed) {
        begin = Now();
        const int firstKeys = 200;
        for (HWND hwnd : keyWindows) KeyRun(hwnd, firstKeys);
        keySeconds = (Now() - begin) / firstKeys;
        plan = FitBudget(budget, launchRoundSeconds, keySeconds);
    }
    Print(Format("plan: %d launch rounds, %d key rounds of %s keys, %s; each round runs the three in one of the six "
                 "orders, in turn; key windows side by side: %s",
                 plan.launchRounds, plan.keyRounds, Grouped(plan.keys).c_str(),
                 fixed ? "fixed" : Format("fitted to %.0f s", budget).c_str(),
                 placed ? "yes" : "no, SetWindowPos failed"));

    std::string line;
    if (plan.launchRounds > 0) {
        std::vector<double> starts[3];
        // Room kept for the keys' minimum: six rounds of the fewest keys.
        double keysAtLeast = PlannedSeconds({0, RoundUpTo(kMinKeyRounds, kOrders), kMinKeys}, 0, keySeconds);
        double launchesBegan = Now();
        for (int round = 0; round < plan.launchRounds; round++) {
            if (deadline && StopAfterSet(round, RoundUpTo(kMinLaunchRounds, kOrders), Now() - launchesBegan,
                                         deadline - Now(), plan.keyRounds ? keysAtLeast : 0)) {
                SayStoppedShort("launch", round, plan.launchRounds);
                plan.launchRounds = round;
                break;
            }
            int order[3];
            RoundOrder(round, order);
            for (int exe : order) starts[exe].push_back(Launch(exes[exe], exe == 0));
        }
        // Each round's launches, for a reader who doubts a median.
        for (int exe = 0; exe < 3; exe++) {
            std::string times;
            for (double ms : starts[exe]) times += " " + Grouped(ms);
            Print("launches of " + names[exe] + " in ms, round by round:" + times);
        }
        std::string rounds = Format("%d rounds", plan.launchRounds);
        Row("start to first idle, " + rounds + ", against " + names[2], starts[0], starts[2], "ms", "<= 1.10x");
        Row("the same against " + names[1] + ", without COMCTL32", starts[0], starts[1], "ms", "(breakdown)");
        Row(names[2] + " against " + names[1], starts[2], starts[1], "ms", "(breakdown)");
        MedianInterval ratio = MedianWithInterval(PairedRatios(starts[0], starts[2]), confidence);
        std::string interval = Percent(ratio.confidence) + " interval " + IntervalText(ratio.low, ratio.high) +
                               Format(", %d rounds", ratio.rounds);
        if (TooWide(ratio))
            line += "start-up: no ratio against " + names[2] + ": the machine was busy, the per-round ratios spread "
                    "too wide (" + interval + ")";
        else
            line += Format("start-up %.2fx (", ratio.median) + interval + ") against " + names[2];
        line += " (medians: dice " + Grouped(Median(starts[0])) + " ms, floor " + Grouped(Median(starts[2])) +
                " ms, paired difference " + Format("%ld", lround(Median(PairedDifferences(starts[0], starts[2])))) +
                " ms; first launches: dice " + Grouped(cold[0]) + " ms, floor " + Grouped(cold[2]) + " ms)";
    }

    // The launch rounds can take more or less time than the first round
    // foretold: the keys get the time actually left.
    if (!fixed && plan.keyRounds > 0) {
        BenchPlan planned = plan;
        double left = deadline - Now();
        FitKeys(left, keySeconds, &plan);
        if (plan.keyRounds != planned.keyRounds || plan.keys != planned.keys)
            Print(left > 0 ? Format("keys refitted to the %.0f s left: %d key rounds of %s keys", left, plan.keyRounds,
                                    Grouped(plan.keys).c_str())
                           : Format("no time left for keys: the least, %d key rounds of %s keys", plan.keyRounds,
                                    Grouped(plan.keys).c_str()));
    }
    if (plan.keyRounds > 0) {
        std::vector<std::vector<double>> keys = KeyRounds(keyWindows, plan.keyRounds, plan.keys, deadline);
        if ((int)keys[0].size() < plan.keyRounds) SayStoppedShort("key", (int)keys[0].size(), plan.keyRounds);
        plan.keyRounds = (int)keys[0].size();
        std::string what = Grouped(plan.keys) + " keys with repaint, " + Format("%d rounds", plan.keyRounds);
        Row(what + ", " + diceWindowName + " against the floor window with a status bar", keys[0], keys[1], "ms",
            "<= 1.10x");
        Row("the same against the bare floor window", keys[0], keys[2], "ms", "(breakdown)");
        Row("the floor window with a status bar, against the bare floor window", keys[1], keys[2], "ms",
            "(breakdown)");
        if (busyKeyMs <= 0) {
            ShowWindow(hStatus, SW_HIDE);
            std::vector<std::vector<double>> hidden =
                KeyRounds({diceWindow, floorWindow}, kOrders, plan.keys);
            ShowWindow(hStatus, SW_SHOW);
            Row("the dice with its status bar hidden, against the bare floor window", hidden[0], hidden[1], "ms",
                "(breakdown)");
        }
        MedianInterval ratio = MedianWithInterval(PairedRatios(keys[0], keys[1]), confidence);
        std::string interval = Percent(ratio.confidence) + " interval " + IntervalText(ratio.low, ratio.high) +
                               Format(", %d rounds of %s keys", ratio.rounds, Grouped(plan.keys).c_str());
        if (!line.empty()) line += "; ";
        if (TooWide(ratio))
            line += "keys: no ratio against the floor window with a status bar: the machine was busy, the per-round "
                    "ratios spread too wide (" + interval + ")";
        else
            line += Format("keys %.2fx (", ratio.median) + interval + ") against the floor window with a status bar";
        line += Format(" (medians: dice %s ms, floor %s ms; on top before %d of %d runs)",
                       Grouped(Median(keys[0])).c_str(), Grouped(Median(keys[1])).c_str(), onTop, runs);

        Memory dice = MemoryOf(exes[0], plan.keys, true), floor = MemoryOf(exes[2], plan.keys, false);
        if (!dice.failure.empty() || !floor.failure.empty()) {
            line += "; memory: none, " + (dice.failure.empty() ? floor.failure : dice.failure);
        } else {
            std::string against = ", against " + names[2] + " (" + dice.counter + ")";
            Row("private memory after start" + against, {dice.startKiB}, {floor.startKiB}, "KiB", "-");
            Row("private memory after " + Grouped(plan.keys) + " keys" + against, {dice.rolledKiB},
                {floor.rolledKiB}, "KiB", "-");
            line += "; memory " + Grouped(dice.startKiB) + " -> " + Grouped(dice.rolledKiB) + " KiB after " +
                    Grouped(plan.keys) + " keys against " + names[2] + " " + Grouped(floor.startKiB) + " -> " +
                    Grouped(floor.rolledKiB) + " KiB (" + dice.counter + ")";
        }
    }
    if (retried) line += Format("; %d floor launch(es) retried", retried);
    Print("");
    Print("performance: " + line);
    return 0;
}
