#pragma once

#include <QtGlobal>

namespace taxi {

// The system's monotonic millisecond tick counter. Every time-out compares
// Tick() minus a stored tick with a constant; 0 stored means "timer not running".
//
// The counter is 64-bit and never wraps. It starts at a large positive value so that
// "now minus an interval" is positive from the first moment.
[[nodiscard]] qint64 Tick();

// Replaces the tick source (tests drive time by hand). Pass nullptr to restore the clock.
using TickSource = qint64 (*)();
void SetTickSource(TickSource source);

// A hand-driven clock for tests: installs itself on construction, restores the real clock
// when destroyed.
class ManualTicks
{
public:
    explicit ManualTicks(qint64 start = 1'000'000);
    ~ManualTicks();
    ManualTicks(const ManualTicks &) = delete;
    ManualTicks &operator=(const ManualTicks &) = delete;

    void advance(qint64 ms);
    void set(qint64 now);
    [[nodiscard]] qint64 now() const;
};

} // namespace taxi
