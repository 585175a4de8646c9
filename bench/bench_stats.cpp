/*
 * Computes the benchmark's arithmetic with no Windows calls. PairedRatios builds per-round ratios,
 * and MedianWithInterval sorts its own copy of them. It then uses OrderCoverage to choose the
 * innermost pair of order statistics that still meets the wanted confidence. Percent and
 * IntervalText print that result rounded outward. FitBudget splits a budget between launch rounds
 * and FitKeys, and PlanProblem checks fixed counts. StopAfterSet cuts rounds only at whole sets of
 * kOrders, the cycle that RoundOrder steps through.
 */
#include "bench_stats.h"

#include <math.h>
#include <stdio.h>

#include <algorithm>

double OrderCoverage(int n, int k)
{
    // P(Binomial(n, 1/2) < k), term by term from C(n, 0) / 2^n.
    double term = pow(0.5, n), below = 0;
    for (int i = 0; i < k; i++) {
        below += term;
        // Each step turns C(n, i)/2^n into C(n, i+1)/2^n, so no factorial is formed; k of 0 gives
        // 1.
        term = term * (n - i) / (i + 1);
    }
    return 1 - 2 * below;
}

MedianInterval MedianWithInterval(std::vector<double> values, double wanted)
{
    std::sort(values.begin(), values.end());
    int n = (int)values.size();
    // An empty series gives all zeros, rounds 0 included, rather than indexing into nothing.
    if (n == 0) return {0, 0, 0, 0, 0};
    // k of 1 is min..max, kept even where it misses `wanted`; k grows only while the next pair
    // still reaches it: n = 12 and 0.95 stop at k = 3, coverage 1 - 2*79/4096 = 0.9614,
    // values[2]..values[9].
    int k = 1;
    while (k + 1 <= n / 2 && OrderCoverage(n, k + 1) >= wanted) k++;
    double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    return {median, values[k - 1], values[n - k], OrderCoverage(n, k), n};
}

std::vector<double> PairedRatios(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> ratios;
    // Only as many pairs as the shorter series has.
    for (size_t i = 0; i < a.size() && i < b.size(); i++) ratios.push_back(a[i] / b[i]);
    return ratios;
}

std::vector<double> PairedDifferences(const std::vector<double> &a, const std::vector<double> &b)
{
    std::vector<double> differences;
    for (size_t i = 0; i < a.size() && i < b.size(); i++) differences.push_back(a[i] - b[i]);
    return differences;
}

std::string Percent(double confidence)
{
    char text[16];
    // Rounded down to hundredths of a percent; the 1e-6 keeps 0.95, whose product with 10000 can
    // land just under 9500, at 95.00.
    snprintf(text, sizeof text, "%.2f", floor(confidence * 10000 + 1e-6) / 100);
    std::string percent = text;
    while (percent.back() == '0') percent.pop_back();
    // Trailing zeros and a bare point are dropped: 95.00 prints as 95%, 95.10 as 95.1%.
    if (percent.back() == '.') percent.pop_back();
    return percent + "%";
}

std::string IntervalText(double low, double high)
{
    // The small allowance keeps 1.10, held as 1.1000000000000001, at 1.10.
    char text[64];
    snprintf(text, sizeof text, "%.2f..%.2f", floor(low * 100 + 1e-9) / 100, ceil(high * 100 - 1e-9) / 100);
    return text;
}

void RoundOrder(int round, int order[3])
{
    static const int orders[kOrders][3] = {{0, 1, 2}, {1, 2, 0}, {2, 0, 1}, {0, 2, 1}, {2, 1, 0}, {1, 0, 2}};
    // Rounds past the sixth wrap around, so round 7 takes {1, 2, 0}.
    for (int place = 0; place < 3; place++) order[place] = orders[round % kOrders][place];
}

int RoundUpTo(int value, int multiple)
{
    // For positive multiples: with kOrders of 6, 10 rounds up to 12 and 5 to 6.
    return (value + multiple - 1) / multiple * multiple;
}

std::string PlanProblem(const BenchPlan &plan)
{
    char text[200];
    int minLaunch = RoundUpTo(kMinLaunchRounds, kOrders), minKey = RoundUpTo(kMinKeyRounds, kOrders);
    if (plan.launchRounds == 0 && plan.keyRounds == 0)
        return "no launch rounds and no key rounds: nothing to measure";
    // Checks run in order and only the first problem is reported.
    if (plan.launchRounds != 0 && (plan.launchRounds < minLaunch || plan.launchRounds % kOrders)) {
        snprintf(text, sizeof text, "%d launch rounds: expected 0 or a multiple of %d, at least %d",
                 plan.launchRounds, kOrders, minLaunch);
        return text;
    }
    if (plan.keyRounds != 0 && (plan.keyRounds < minKey || plan.keyRounds % kOrders)) {
        snprintf(text, sizeof text, "%d key rounds: expected 0 or a multiple of %d, at least %d", plan.keyRounds,
                 kOrders, minKey);
        return text;
    }
    if (plan.keyRounds != 0 && (plan.keys < kMinKeys || plan.keys > kMaxKeys)) {
        snprintf(text, sizeof text, "%d keys a run: expected %d to %d", plan.keys, kMinKeys, kMaxKeys);
        return text;
    }
    return "";
}

static double KeyRunsSeconds(int keyRounds, int keys, double keySeconds)
{
    // Key rounds plus the kRoundsAfterKeys allowance, each of `keys` keys across all three
    // windows.
    return (keyRounds + kRoundsAfterKeys) * keys * keySeconds;
}

double PlannedSeconds(const BenchPlan &plan, double launchRoundSeconds, double keySeconds)
{
    return plan.launchRounds * launchRoundSeconds + KeyRunsSeconds(plan.keyRounds, plan.keys, keySeconds);
}

BenchPlan FitBudget(double budgetSeconds, double launchRoundSeconds, double keySeconds)
{
    BenchPlan plan;
    // A 120 s budget and 0.5 s rounds give 96, capped to 60 below; the floor is 12, and 90 s are
    // left for keys.
    int fit = launchRoundSeconds > 0 ? (int)(0.4 * budgetSeconds / launchRoundSeconds) : 0;
    plan.launchRounds = std::max(RoundUpTo(kMinLaunchRounds, kOrders), std::min(fit / kOrders * kOrders, 60));
    FitKeys(budgetSeconds - plan.launchRounds * launchRoundSeconds, keySeconds, &plan);
    return plan;
}

bool StopAfterSet(int done, int minimum, double soFar, double leftSeconds, double afterSeconds)
{
    if (done < minimum || done % kOrders) return false;
    // The mean per round so far times a whole set: 12 done in 6 s with 2 s after projects 5 s,
    // stopping with 4 s left.
    return soFar / done * kOrders + afterSeconds > leftSeconds;
}

void FitKeys(double leftSeconds, double keySeconds, BenchPlan *plan)
{
    // Rather more rounds than more keys, where each run keeps 1,000 keys:
    // rounds narrow the interval, keys only steady each run.
    for (plan->keyRounds = 30; plan->keyRounds > RoundUpTo(kMinKeyRounds, kOrders); plan->keyRounds -= kOrders)
        if (leftSeconds >= KeyRunsSeconds(plan->keyRounds, 1000, keySeconds)) break;
    // The loop tests 30, 24, 18 and 12 rounds at 1,000 keys and settles on 6 untested; keys then
    // fill what is left: 0.001 s a key and 90 s give 30 rounds, 0.035 s per key, 2,571 keys.
    double perKey = KeyRunsSeconds(plan->keyRounds, 1, keySeconds);
    plan->keys = perKey > 0 ? (int)std::min<double>(kMaxKeys, leftSeconds / perKey) : kMaxKeys;
    // Raised to kMinKeys even where no time is left, so the plan may overrun.
    plan->keys = std::max(plan->keys, kMinKeys);
}
