/*
 * Supplies the millisecond tick from the steady clock or from an installed replacement.
 * ManualTicks installs a replacement that reads a shared counter, which it advances or sets by
 * hand.
 */
#include "core/Ticks.h"

#include <atomic>
#include <chrono>

namespace taxi {

namespace {

std::atomic<TickSource> tickSource{nullptr};
std::atomic<qint64> manualNow{0};

qint64 steadyTick()
{
    using namespace std::chrono;
    // Offset by a day so that subtracting start-up intervals never goes below zero.
    constexpr qint64 offset = 24LL * 3600 * 1000;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() + offset;
}

qint64 manualTick()
{
    return manualNow.load();
}

} // namespace

qint64 Tick()
{
    const TickSource source = tickSource.load(std::memory_order_acquire);
    // With no source installed the steady clock is used; the acquire load pairs with the release
    // store in SetTickSource.
    return source ? source() : steadyTick();
}

void SetTickSource(TickSource source)
{
    tickSource.store(source, std::memory_order_release);
}

ManualTicks::ManualTicks(qint64 start)
{
    // The counter is set before the source is installed, so the first Tick() already reads start.
    manualNow.store(start);
    SetTickSource(&manualTick);
}

ManualTicks::~ManualTicks()
{
    SetTickSource(nullptr);
}

void ManualTicks::advance(qint64 ms)
{
    manualNow.fetch_add(ms);
}

void ManualTicks::set(qint64 now)
{
    manualNow.store(now);
}

qint64 ManualTicks::now() const
{
    return manualNow.load();
}

} // namespace taxi
