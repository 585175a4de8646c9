// The benchmark's arithmetic: an interval that holds the true ratio as
// often as it says, the programs' order, and the budget.
#include <math.h>

#include <algorithm>
#include <functional>
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "bench_stats.h"

namespace {

// How a ratio and its interval come from the dice's and the floor's times,
// round by round.
struct Estimate { double low, high, confidence; };
typedef std::function<Estimate(const std::vector<double> &, const std::vector<double> &)> Method;

Estimate MedianOfPairedRatios(const std::vector<double> &dice, const std::vector<double> &floor)
{
    MedianInterval m = MedianWithInterval(PairedRatios(dice, floor), 0.95);
    return {m.low, m.high, m.confidence};
}

// The formula the benchmark used before: the ratio of the two medians,
// ±1.96 times it times the two medians' relative errors, each estimated as
// 0.929 IQR / sqrt(n) / median, called a 95% interval.
Estimate RatioOfMediansWithIqr(const std::vector<double> &dice, const std::vector<double> &floor)
{
    auto summarise = [](std::vector<double> v, double &median, double &relativeError) {
        std::sort(v.begin(), v.end());
        size_t n = v.size();
        auto quantile = [&](double p) {
            double at = p * (n - 1);
            size_t below = (size_t)at;
            return below + 1 < n ? v[below] + (at - below) * (v[below + 1] - v[below]) : v[below];
        };
        median = quantile(0.5);
        relativeError = 0.929 * (quantile(0.75) - quantile(0.25)) / sqrt((double)n) / median;
    };
    double diceMedian, diceError, floorMedian, floorError;
    summarise(dice, diceMedian, diceError);
    summarise(floor, floorMedian, floorError);
    double ratio = diceMedian / floorMedian, plusMinus = 1.96 * ratio * hypot(diceError, floorError);
    return {ratio - plusMinus, ratio + plusMinus, 0.95};
}

// A uniform draw in (0, 1) from one word of the generator.  std::mt19937's
// words are the same in every standard library; its distributions are not,
// so each draw below is the inverse of a distribution function of one word.
double Uniform(std::mt19937 &g)
{
    return (g() + 0.5) / 4294967296.0;
}

// Launch times of one program, in ms: independent draws around 200 ms.
struct Distribution { const char *name; std::function<double(std::mt19937 &)> draw; };
const Distribution kDistributions[] = {
    // Symmetric, near a normal of 200 +- 30 ms.
    {"logistic, 200 ms, scale 17 ms",
     [](std::mt19937 &g) { double u = Uniform(g); return 200 + 17 * log(u / (1 - u)); }},
    // Its logarithm logistic with a standard deviation of 0.4.
    {"log-logistic, skewed to slow launches",
     [](std::mt19937 &g) { double u = Uniform(g); return 200 * pow(u / (1 - u), 0.22); }},
    // A fixed cost plus an exponential wait, as a busy machine adds one.
    {"100 ms plus an exponential wait of mean 100 ms",
     [](std::mt19937 &g) { return 100 - 100 * log(1 - Uniform(g)); }},
};

// How often, over `series` simulated series of `rounds` rounds with a true
// ratio of 1.07, the method's interval holds 1.07; and the confidence it
// states.
void Coverage(const Method &method, const Distribution &distribution, int rounds, int series, double &covered,
              double &stated)
{
    const double trueRatio = 1.07;
    std::mt19937 generator(20261213);
    int hits = 0;
    for (int s = 0; s < series; s++) {
        std::vector<double> dice, floor;
        for (int r = 0; r < rounds; r++) {
            dice.push_back(trueRatio * distribution.draw(generator));
            floor.push_back(distribution.draw(generator));
        }
        Estimate e = method(dice, floor);
        hits += e.low <= trueRatio && trueRatio <= e.high;
        stated = e.confidence;
    }
    covered = (double)hits / series;
}

// Within 3.5 standard errors of the stated rate over `series` series: a
// sound interval fails one of the 15 checks below for fewer than one
// generator seed in a hundred, and one a rank off (at 20 rounds, the 5th
// or 7th ratios for the 6th) misses by more than 9.
bool CoversAsStated(double covered, double stated, int series)
{
    return fabs(covered - stated) <= 3.5 * sqrt(stated * (1 - stated) / series);
}

TEST(BenchStats, IntervalCoversTheTrueRatioAtItsStatedRate)
{
    const int series = 4000;
    for (const Distribution &distribution : kDistributions) {
        for (int rounds : {5, 6, 12, 20, 24}) {
            double covered, stated;
            Coverage(MedianOfPairedRatios, distribution, rounds, series, covered, stated);
            EXPECT_TRUE(CoversAsStated(covered, stated, series))
                << distribution.name << ", " << rounds << " rounds: covered " << covered << ", expected "
                << stated << " within 3.5 standard errors";
        }
    }
}

// The check above catches the old formula: at 5 runs it claimed 95% and
// covered far less.
TEST(BenchStats, TheCoverageCheckRejectsTheOldIqrFormula)
{
    const int series = 4000;
    for (const Distribution &distribution : kDistributions) {
        double covered, stated;
        Coverage(RatioOfMediansWithIqr, distribution, 5, series, covered, stated);
        EXPECT_FALSE(CoversAsStated(covered, stated, series))
            << distribution.name << ": the old formula covered " << covered << ", expected it to miss 0.95";
    }
}

TEST(BenchStats, OrderStatisticsAndTheirExactConfidence)
{
    struct { int n; double wanted; int lowRank, highRank; const char *percent; } cases[] = {
        {20, 0.95, 6, 15, "95.86%"},  // 1 - 2 * 21700 / 2^20
        {5, 0.95, 1, 5, "93.75%"},    // no interval of 5 reaches 95%: min..max, 1 - 2/32
        {6, 0.95, 1, 6, "96.87%"},    // 1 - 2/64 = 96.875%, rounded down
        {12, 0.95, 3, 10, "96.14%"},  // 1 - 2 * 79 / 4096
        {18, 0.99, 4, 15, "99.24%"},  // 1 - 2 * 988 / 262144
        {24, 0.95, 7, 18, "97.73%"},  // 1 - 2 * 190051 / 2^24
    };
    for (auto &c : cases) {
        std::vector<double> values;
        for (int i = c.n; i >= 1; i--) values.push_back(i * 10.0);  // rank i is i * 10
        MedianInterval m = MedianWithInterval(values, c.wanted);
        EXPECT_EQ(m.low, c.lowRank * 10.0) << c.n << " values: got low " << m.low << ", expected rank " << c.lowRank;
        EXPECT_EQ(m.high, c.highRank * 10.0) << c.n << " values: got high " << m.high << ", expected rank "
                                             << c.highRank;
        EXPECT_EQ(Percent(m.confidence), c.percent) << c.n << " values at " << c.wanted;
        EXPECT_EQ(m.median, (c.n + 1) * 5.0) << c.n << " values: got median " << m.median;
        EXPECT_EQ(m.rounds, c.n);
    }
}

// The printed interval holds the computed one: its low end rounded down,
// its high end up, as the confidence is rounded down.
TEST(BenchStats, PrintedIntervalsAreRoundedOutward)
{
    struct { double low, high; const char *text; } cases[] = {
        {0.456, 4.211, "0.45..4.22"},  // to nearest would give 0.46..4.21
        {0.95, 1.10, "0.95..1.10"},    // two places already: unchanged
        {1.0449, 1.1001, "1.04..1.11"},
        {0.999, 1.001, "0.99..1.01"},
    };
    for (auto &c : cases)
        EXPECT_EQ(IntervalText(c.low, c.high), c.text) << c.low << ".." << c.high << ": got/expected";
}

TEST(BenchStats, PairsAreTakenRoundByRoundAndTheRightWayUp)
{
    std::vector<double> dice = {110, 220, 330}, floor = {100, 200, 300};
    for (double ratio : PairedRatios(dice, floor)) EXPECT_DOUBLE_EQ(ratio, 1.1) << "dice over floor";
    EXPECT_EQ(PairedDifferences(dice, floor), (std::vector<double>{10, 20, 30}));
}

TEST(BenchStats, EverySixRoundsCoverEveryOrder)
{
    std::vector<std::vector<int>> seen;
    int inPlace[3][3] = {}, follows[3][3] = {};
    for (int round = 0; round < 6; round++) {
        int order[3];
        RoundOrder(round, order);
        std::vector<int> o(order, order + 3);
        EXPECT_EQ(std::count(seen.begin(), seen.end(), o), 0) << "round " << round << " repeats an order";
        seen.push_back(o);
        for (int place = 0; place < 3; place++) inPlace[order[place]][place]++;
        for (int place = 1; place < 3; place++) follows[order[place]][order[place - 1]]++;
        // The round after: the first program follows the last.
        int next[3];
        RoundOrder(round + 1, next);
        follows[next[0]][order[2]]++;
    }
    for (int program = 0; program < 3; program++)
        for (int place = 0; place < 3; place++)
            EXPECT_EQ(inPlace[program][place], 2) << "program " << program << " in place " << place;
    // Each program comes right after each other one equally often, counting
    // across rounds, so that none always starts after the same one ended.
    for (int a = 0; a < 3; a++)
        for (int b = 0; b < 3; b++)
            if (a != b) {
                EXPECT_EQ(follows[a][b], 3) << "program " << a << " after " << b;
            }
}

TEST(BenchStats, FixedCountsAreMultiplesOfTheOrdersAndAtLeastTheMinimum)
{
    struct { int launchRounds, keyRounds, keys; const char *problem; } cases[] = {
        {36, 6, 100, ""},
        {18, 0, 0, ""},   // launches alone
        {0, 12, 100, ""}, // keys alone
        {12, 6, 10000, ""},
        {0, 0, 100, "no launch rounds and no key rounds: nothing to measure"},
        {20, 6, 100, "20 launch rounds: expected 0 or a multiple of 6, at least 12"},
        {6, 6, 100, "6 launch rounds: expected 0 or a multiple of 6, at least 12"},
        {-6, 6, 100, "-6 launch rounds: expected 0 or a multiple of 6, at least 12"},
        {12, 5, 100, "5 key rounds: expected 0 or a multiple of 6, at least 6"},
        {12, 6, 99, "99 keys a run: expected 100 to 10000"},
        {12, 6, 10001, "10001 keys a run: expected 100 to 10000"},
    };
    for (auto &c : cases)
        EXPECT_EQ(PlanProblem({c.launchRounds, c.keyRounds, c.keys}), c.problem)
            << c.launchRounds << "," << c.keyRounds << "," << c.keys << ": got/expected";
}

TEST(BenchStats, BudgetFitsTheRunsOrKeepsTheMinimum)
{
    struct { double budget, launchRound, key; bool fits; } cases[] = {
        {120, 0.6, 0.0003, true},   // a PC: fast launches and keys
        {120, 1.2, 0.006, true},    // Wine on a 2-core machine
        {30, 1.0, 0.006, true},     // a small budget under Wine
        {120, 8.0, 0.05, false},    // too slow for the minimum: it overruns
    };
    for (auto &c : cases) {
        BenchPlan plan = FitBudget(c.budget, c.launchRound, c.key);
        double planned = PlannedSeconds(plan, c.launchRound, c.key);
        EXPECT_GE(plan.launchRounds, 10) << c.budget << " s";
        EXPECT_GE(plan.keyRounds, 5) << c.budget << " s";
        EXPECT_EQ(plan.launchRounds % 6, 0) << plan.launchRounds << " launch rounds";
        EXPECT_EQ(plan.keyRounds % 6, 0) << plan.keyRounds << " key rounds";
        EXPECT_GE(plan.keys, 100);
        EXPECT_LE(plan.keys, 10000);
        EXPECT_EQ(planned <= c.budget, c.fits) << c.budget << " s budget: planned " << planned << " s";
        // Not a tenth of the budget left idle where it fits.
        if (c.fits && plan.keys < 10000) {
            EXPECT_GT(planned, 0.9 * c.budget) << "planned " << planned << " s";
        }
    }

    // Keys fitted again to what the launches left: none or less than none
    // still gets the least, 6 rounds of 100 keys; plenty gets 30 rounds.
    struct { double left; int rounds, keys; } refits[] = {{-10, 6, 100}, {0, 6, 100}, {1e6, 30, 10000}};
    for (auto &r : refits) {
        BenchPlan plan = {12, 0, 0};
        FitKeys(r.left, 0.004, &plan);
        EXPECT_EQ(plan.keyRounds, r.rounds) << r.left << " s left";
        EXPECT_EQ(plan.keys, r.keys) << r.left << " s left";
        EXPECT_EQ(plan.launchRounds, 12) << "the launches are not the keys' to change";
    }

    // Rounds stop only after a whole six, never below the minimum, and
    // where the next six at the pace so far (1 s a round) and what follows
    // would pass the deadline.
    struct { int done, minimum; double left, after; bool stops; } stops[] = {
        {0, 6, -5, 0, false},    // nothing run yet: never
        {5, 6, -5, 0, false},    // below the minimum, even past the deadline
        {6, 12, 0, 0, false},    // the launches' minimum is 12
        {7, 6, 0, 0, false},     // inside a six
        {6, 6, 6.5, 0, false},   // the next six fit
        {6, 6, 5.5, 0, true},    // they do not
        {12, 6, 8, 3, true},     // they fit, but not with what follows
        {12, 6, 9.5, 3, false},  // they fit with what follows
    };
    for (auto &s : stops) {
        EXPECT_EQ(StopAfterSet(s.done, s.minimum, s.done * 1.0, s.left, s.after), s.stops)
            << s.done << " rounds done, minimum " << s.minimum << ", " << s.left << " s left, " << s.after
            << " s after";
    }
}

}  // namespace
