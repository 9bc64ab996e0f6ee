#include "run/buildmodetable.hpp"

#include "core/numbers.hpp"
#include "core/threads.hpp"
#include "run/signals.hpp"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

namespace velmora {

namespace {

// The share of pass 1 done, counted in mode numbers, reported at most every quarter of a second;
// nothing is counted or timed when nothing is reported.
class PassProgress {
  public:
    PassProgress(const BuildProgress& report, long long total)
        : report_(report), total_(total), next_(report ? ticks() + interval : 0) {}

    void add(long long done) {
        if (!report_) return;
        const long long sofar = done_ += done;
        long long due = next_.load();
        const long long now = ticks();
        if (now < due || !next_.compare_exchange_strong(due, now + interval)) return;
        const std::lock_guard<std::mutex> hold(reporting_);
        report_(static_cast<double>(sofar) / static_cast<double>(total_));
    }

  private:
    static long long ticks() {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    static constexpr long long interval = 250;

    const BuildProgress& report_;
    long long total_;
    std::atomic<long long> done_{0};
    std::atomic<long long> next_;
    std::mutex reporting_;
};

} // namespace

bool buildmodetable(ModeTable& modetable, const SphereModel& model, const Axis& ri, const ModeRanges& modes,
                    int threads, std::ostream& console, const BuildProgress& progress,
                    const std::function<void()>& poll) {
    notice(console, "Constructing table of modes.");
    console.flush();
    const int nri = modetable.nri();
    const int orders = modes.maxl - modes.minl + 1;
    // Pass 1: one task per RI point and mode order, from the most costly (the first orders hold the
    // most mode numbers) on.
    const long long tasks = orders > 0 ? static_cast<long long>(nri + 2) * orders : 0;
    PassProgress share(progress, std::max(1LL, modes.count() * (nri + 2)));
    const std::thread::id caller = std::this_thread::get_id();
    parallelfor(threads, tasks, [&](long long task) {
        if (interruption() != 0) return; // the run ends before any result is written
        if (poll && std::this_thread::get_id() == caller) poll();
        const int m = static_cast<int>(task / orders);
        const int l = modes.minl + static_cast<int>(task % orders);
        const wp cri = ri.at(m);
        for (int n = modes.lowest(l); n <= modes.highest(l); ++n)
            for (int t = 0; t <= 1; ++t) modetable(m, n, l, t, 1) = model.peak({n, l, t}, cri);
        share.add(modes.count(l));
    });
    // Pass 2, once every position is there; an interrupt during pass 1 leaves some unfilled, and the
    // build ends without finishing or announcing the table.
    if (interruption() != 0) return false;
    parallelfor(threads, nri, [&](long long index) {
        const int m = static_cast<int>(index) + 1;
        const wp cri = ri.at(m);
        const wp iri = ri.step;
        for (int l = modes.minl; l <= modes.maxl; ++l)
            for (int n = modes.lowest(l); n <= modes.highest(l); ++n)
                for (int t = 0; t <= 1; ++t) {
                    const wp slope =
                        (modetable(m + 1, n, l, t, 1) - modetable(m - 1, n, l, t, 1)) / (iri + iri);
                    modetable(m, n, l, t, 2) = slope;
                    modetable(m, n, l, t, 3) = modetable(m, n, l, t, 1) - cri * slope;
                }
    });
    if (progress) progress(1);
    notice(console, "Table of modes is built.");
    console.flush();
    return true;
}

} // namespace velmora
