#pragma once

// What several benchmarks measure of their own process.

#include <QEventLoop>
#include <QTimer>

#include <sys/resource.h>

namespace taxi::bench {

// Lets the application run, untouched and without polling anything, for `ms`.
inline void Idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// CPU time (user + system) this process used so far, in seconds.
inline double CpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

} // namespace taxi::bench
