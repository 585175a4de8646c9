// The benchmark's arithmetic, apart from Windows so that it is tested
// natively: paired per-round ratios, their median with a distribution-free
// interval, the programs' order in each round, and how many rounds and keys
// fit a time budget.
#ifndef BENCH_BENCH_STATS_H
#define BENCH_BENCH_STATS_H

#include <string>
#include <vector>

// The median of a series and the interval between two of its order
// statistics, the k-th smallest and the k-th largest, which holds the true
// median with `confidence` whatever the distribution, for independent
// values: 1 - 2 P(Binomial(n, 1/2) < k).
struct MedianInterval {
    double median, low, high, confidence;
    int rounds;
};

// The chance that the k-th smallest and k-th largest of n values hold the
// median between them.
double OrderCoverage(int n, int k);

// The median of `values` with the narrowest such interval whose confidence
// is at least `wanted`; where no interval reaches it (few values), min..max
// and its confidence, which the caller states.
MedianInterval MedianWithInterval(std::vector<double> values, double wanted);

// a[i] / b[i] and a[i] - b[i], round by round.
std::vector<double> PairedRatios(const std::vector<double> &a, const std::vector<double> &b);
std::vector<double> PairedDifferences(const std::vector<double> &a, const std::vector<double> &b);

// "95.86%": the confidence rounded down, so never overstated.
std::string Percent(double confidence);
// "0.98..1.11": the interval's ends to two places, the low end rounded
// down and the high end up, so that the printed interval holds the true one.
std::string IntervalText(double low, double high);

// The order of three programs in round `round`: the six orders in turn, so
// that every six rounds each program takes each place twice and follows
// each other program equally often.  order[0] runs first.
constexpr int kOrders = 6;
void RoundOrder(int round, int order[3]);

// Rounds and keys that fit `budgetSeconds`, from a short first run: the
// seconds one launch of each of the three programs took, and the seconds
// one key took in all three windows together.  Launch rounds get about
// 40% of the budget and key rounds the rest; both are multiples of
// kOrders, at least minLaunchRounds and minKeyRounds (rounded up to
// multiples), so that a slow machine gets the minimum and overruns the
// budget rather than a meaningless count.  Up to 30 key rounds where each
// run keeps 1,000 keys; keys per run from kMinKeys to kMaxKeys.
// Key rounds are followed by at most kRoundsAfterKeys rounds' worth of
// keys: the memory launches send one run's keys more, and the breakdown
// rounds of two windows, six of them, come to at most four rounds of three
// (about two where the bare window is the quick one).
constexpr int kRoundsAfterKeys = 5;
struct BenchPlan {
    int launchRounds, keyRounds, keys;
};
constexpr int kMinLaunchRounds = 10, kMinKeyRounds = 5, kMinKeys = 100, kMaxKeys = 10000;
BenchPlan FitBudget(double budgetSeconds, double launchRoundSeconds, double keySeconds);
// The key rounds and keys of `plan` fitted to `leftSeconds` alone, as
// FitBudget fits them to what the launch rounds leave.
void FitKeys(double leftSeconds, double keySeconds, BenchPlan *plan);
// Whether rounds run in sets of kOrders stop once `done` have run, taking
// `soFar` seconds, with `leftSeconds` to the deadline: only after a whole
// set and never below `minimum`, where the next set at the pace so far and
// `afterSeconds` of what follows would pass the deadline.  A short first
// run can foresee the rounds too fast (a burst of repaints is cheaper than
// a steady stream of them), or the machine can slow down meanwhile.
bool StopAfterSet(int done, int minimum, double soFar, double leftSeconds, double afterSeconds);
// What is wrong with fixed counts, "" where nothing: rounds 0 (left out) or
// multiples of kOrders of at least the minimums, and kMinKeys..kMaxKeys
// keys where there are key rounds, so that every program takes every place
// equally often and each interval has rounds enough to mean something.
std::string PlanProblem(const BenchPlan &plan);
// The seconds a plan should take by the same estimate.
double PlannedSeconds(const BenchPlan &plan, double launchRoundSeconds, double keySeconds);

int RoundUpTo(int value, int multiple);

#endif
