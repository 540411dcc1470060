// matchmask and cmpmask over 1,000,000 file names against a list of five masks, next to POSIX
// fnmatch on the same names and masks in the same run.

#include "Masksearch.h"

#include <benchmark/benchmark.h>

#include <fnmatch.h>

#include <QMap>
#include <QRandomGenerator>

#include <cstdio>
#include <string>
#include <vector>

using platform::TStringList;

namespace {

// This is also the divisor that SummaryReporter uses to turn a run's time into time per name.
constexpr int nameCount = 1000000;

// The fixture is built once through fixture(), so all three benchmarks walk the same names and
// masks.
struct Fixture
{
    TStringList masks;
    std::vector<std::string> byteMasks;
    std::vector<QString> upperNames; // as the file list passes them
    std::vector<QString> lowerNames; // as they reach matchmask
    // These are byte copies of the lowercase names, for fnmatch.
    std::vector<std::string> byteNames;

    Fixture()
    {
        // This fills masks from the semicolon list; byteMasks then holds the same masks as bytes,
        // in the same order, for fnmatch.
        setfilters(QStringLiteral("*.txt;*.doc;readme;data?;*.c"), masks, true, false);
        for (const QString &m : masks.items())
            byteMasks.push_back(m.toStdString());

        static const char *const stems[] = {"report", "readme", "data", "IMG_", "notes", "main", "x"};
        static const char *const extensions[] = {".txt", ".doc", ".png", ".jpg", ".c", ".h", ".md", ""};
        // The fixed seed gives the same million names on every run, so match counts can be
        // compared between runs.
        QRandomGenerator rng(4);
        upperNames.reserve(nameCount);
        lowerNames.reserve(nameCount);
        byteNames.reserve(nameCount);
        for (int i = 0; i < nameCount; ++i) {
            // A name is a stem, a number below 100,000 and an extension that may be empty; for
            // example, "data" + "7" + "" gives "data7", which fnmatch matches against "data?".
            const QString name = QString::fromLatin1(stems[rng.bounded(7)]) +
                                 QString::number(rng.bounded(100000)) +
                                 QString::fromLatin1(extensions[rng.bounded(8)]);
            upperNames.push_back(name.toUpper());
            lowerNames.push_back(name.toLower());
            byteNames.push_back(lowerNames.back().toStdString());
        }
    }
};

Fixture &fixture()
{
    static Fixture f;
    return f;
}

void BM_matchmask(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        int matches = 0;
        for (const QString &name : f.lowerNames) {
            for (const QString &mask : f.masks.items()) {
                // The loop stops at the first matching mask, so matches counts names, not mask
                // hits, the same way as in BM_fnmatch.
                if (matchmask(name, mask, true)) {
                    ++matches;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(matches);
        // The counter is overwritten every iteration, so the last iteration's count is the one
        // reported.
        state.counters["matches"] = matches;
    }
    state.SetItemsProcessed(state.iterations() * nameCount);
}

void BM_cmpmask(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        int matches = 0;
        for (const QString &name : f.upperNames)
            matches += cmpmask(name, &f.masks, true, false);
        benchmark::DoNotOptimize(matches);
        state.counters["matches"] = matches;
    }
    state.SetItemsProcessed(state.iterations() * nameCount);
}

void BM_fnmatch(benchmark::State &state)
{
    Fixture &f = fixture();
    for (auto _ : state) {
        int matches = 0;
        for (const std::string &name : f.byteNames) {
            for (const std::string &mask : f.byteMasks) {
                // Flags 0 make the match case-sensitive, which is why it is given the lowercase
                // names.
                if (fnmatch(mask.c_str(), name.c_str(), 0) == 0) {
                    ++matches;
                    break;
                }
            }
        }
        benchmark::DoNotOptimize(matches);
        state.counters["matches"] = matches;
    }
    state.SetItemsProcessed(state.iterations() * nameCount);
}

BENCHMARK(BM_fnmatch)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_matchmask)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_cmpmask)->Unit(benchmark::kMillisecond);

// Prints the usual table, then ns per name and the ratio to fnmatch.
class SummaryReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        // With repetitions, the median stands for the function.
        for (const Run &run : runs) {
            // Only plain runs with iterations and median aggregates are kept; a later entry for
            // the same function overwrites an earlier one.
            const bool single = run.run_type == Run::RT_Iteration && run.iterations > 0;
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (single || median)
                m_nsPerName[QString::fromStdString(run.run_name.function_name)] =
                    run.GetAdjustedCPUTime() * nanosecondsPer(run.time_unit) / nameCount;
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        // If fnmatch did not run, the base is 0 and every ratio prints as 0.00.
        const double base = m_nsPerName.value(QStringLiteral("BM_fnmatch"));
        std::printf("\nCPU time per name over %d names, 5 masks:\n", nameCount);
        std::printf("%-10s %12s %18s\n", "function", "ns per name", "ratio to fnmatch");
        for (const char *name : {"fnmatch", "matchmask", "cmpmask"}) {
            const auto it = m_nsPerName.constFind(QStringLiteral("BM_") + QLatin1String(name));
            // Functions that were filtered out of the run have no entry and print no row.
            if (it != m_nsPerName.cend())
                std::printf("%-10s %12.1f %18.2f\n", name, it.value(), base > 0 ? it.value() / base : 0.0);
        }
    }

private:
    static double nanosecondsPer(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kSecond:
            return 1e9;
        case benchmark::kMillisecond:
            return 1e6;
        case benchmark::kMicrosecond:
            return 1e3;
        default:
            // This also covers nanoseconds, which need no scaling.
            return 1;
        }
    }

    // Keyed by the benchmark function name, such as "BM_fnmatch".
    QMap<QString, double> m_nsPerName;
};

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    // Flags that neither the library nor this program knows end the run with status 1.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    // The million names are built here, before any benchmark starts or reports.
    fixture();
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
