// A stand-in for one of the kit's test programs, for trying the runner on
// ends that the real ones seldom come to.  It prints what GoogleTest prints
// and ends as the variable STAND_IN_<its file name without .exe> says:
//   passes   three tests pass; exit code 0
//   exits-3  three tests pass and the summary says so; then exit code 3
//   crashes  three tests pass and the summary says so; then an access
//            violation on the way out
//   dies     two tests pass, the third fails naming this program's folder,
//            and the fourth dies of an access violation
//   many     two tests pass and 80 with long names fail, more than the
//            report's address has room for
//   hangs    three tests pass and the summary says so; then it starts a
//            copy of itself that waits for ever, and waits for ever too
//   quotes   the second of three tests fails with a message that holds
//            < > & and ", as GoogleTest prints EXPECT_LT's and strings'
//   figures  prints a table and a performance line as win_bench does, at
//            once, the line in its longest form (both ratios left out, the
//            machine busy, as on a slow PC); exit code 0
// A copy started with the argument "child" only waits; other arguments (the
// benchmark's) are left alone.
#include <windows.h>

#include <stdio.h>
#include <string.h>

static void Test(const char *name, const char *failure)
{
    printf("[ RUN      ] StandIn.%s\n", name);
    if (failure) printf("stand_in.cpp(1): error: %s\n[  FAILED  ] StandIn.%s (1 ms)\n", failure, name);
    else printf("[       OK ] StandIn.%s (1 ms)\n", name);
    fflush(stdout);
}

static void Crash()
{
    fflush(stdout);
    RaiseException(EXCEPTION_ACCESS_VIOLATION, EXCEPTION_NONCONTINUABLE, 0, NULL);
}

int main(int argc, char **argv)
{
    if (argc > 1 && !strcmp(argv[1], "child")) Sleep(INFINITE);
    wchar_t path[MAX_PATH], variable[MAX_PATH + 16] = L"STAND_IN_", how[32] = L"";
    GetModuleFileNameW(NULL, path, MAX_PATH);
    wchar_t *name = wcsrchr(path, L'\\') + 1;
    wcsncat(variable, name, wcslen(name) - 4);
    GetEnvironmentVariableW(variable, how, 32);
    bool dies = !wcscmp(how, L"dies"), quotes = !wcscmp(how, L"quotes");
    if (!wcscmp(how, L"figures")) {
        printf("| measure | build | dice: median (min..max) | floor: median (min..max) | ratio | target |\n"
               "|---|---|---|---|---|---|\n"
               "| start to first idle | stand-in | 2 ms (1..3) | 2 ms (1..3) | 1.00x | <= 1.10x |\n\n"
               "performance: start-up: no ratio against floor_comctl32.exe: the machine was busy, the per-round "
               "ratios spread too wide (96.14%% interval 0.36..2.14, 12 rounds) (medians: dice 1,119 ms, floor "
               "1,220 ms, paired difference -47 ms; first launches: dice 1,195 ms, floor 1,107 ms); keys: no ratio "
               "against the floor window with a status bar: the machine was busy, the per-round ratios spread too "
               "wide (96.87%% interval 0.64..1.91, 6 rounds of 1,071 keys) (medians: dice 11,017 ms, floor "
               "10,873 ms; on top before 30 of 30 runs); memory 16,048 -> 16,064 KiB after 1,071 keys against "
               "floor_comctl32.exe 16,016 -> 16,016 KiB (PagefileUsage)\n");
        return 0;
    }

    printf("[==========] Running %d tests from 1 test suite.\n", dies ? 4 : 3);
    Test("First", NULL);
    Test("Second", !quotes ? NULL : "Expected: (a & b) < (\"<c>\"), actual: 1 vs 0");
    if (dies) {
        // The folder as the real tests print paths: UTF-8.
        *(name - 1) = 0;
        char folder[MAX_PATH * 3];
        WideCharToMultiByte(CP_UTF8, 0, path, -1, folder, sizeof folder, NULL, NULL);
        char failure[MAX_PATH * 3 + 32];
        snprintf(failure, sizeof failure, "no file in %s\\", folder);
        Test("Third", failure);
        printf("[ RUN      ] StandIn.Fourth\n");
        Crash();
    }
    if (!wcscmp(how, L"many")) {
        char long_name[96];
        for (int i = 0; i < 80; i++) {
            snprintf(long_name, sizeof long_name, "FailsWithANameLongEnoughToFillTheReportAddress%02d", i);
            Test(long_name, "expected");
        }
        printf("[==========] 82 tests from 1 test suite ran. (82 ms total)\n[  PASSED  ] 2 tests.\n"
               "[  FAILED  ] 80 tests, listed below:\n");
        return 1;
    }
    Test("Third", NULL);
    printf("[==========] 3 tests from 1 test suite ran. (3 ms total)\n[  PASSED  ] %d tests.\n", quotes ? 2 : 3);
    if (quotes) {
        printf("[  FAILED  ] 1 test, listed below:\n");
        return 1;
    }
    if (!wcscmp(how, L"hangs")) {
        wchar_t command[MAX_PATH + 16];
        swprintf(command, MAX_PATH + 16, L"\"%ls\" child", path);
        STARTUPINFOW startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION child;
        if (CreateProcessW(path, command, NULL, NULL, FALSE, 0, NULL, NULL, &startup, &child)) {
            printf("started its child %lu\n", child.dwProcessId);
            fflush(stdout);
        }
        Sleep(INFINITE);
    }
    if (!wcscmp(how, L"exits-3")) return 3;
    if (!wcscmp(how, L"crashes")) Crash();
    return 0;
}
