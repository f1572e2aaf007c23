#pragma once

// The processor time of single threads: the UI thread and the worker thread of each database.
// Read through the thread's own CPU clock, in nanoseconds, so a few milliseconds of work show,
// and a loaded machine stretches them far less than the wall time.

#include "bench_wait.h"
#include "data/database/connection.h"
#include "data/database/database.h"

#include <pthread.h>
#include <time.h>

namespace korvane::bench {

class ThreadCpu {
public:
    // The calling thread.
    static ThreadCpu current() { return ThreadCpu(pthread_self()); }
    // The thread that runs the jobs of `database`; it must stay open while it is read.
    static ThreadCpu of(Database& database)
    {
        return ThreadCpu(awaitFuture(database.run([](Connection&) { return pthread_self(); })));
    }

    // Processor time the thread has used since it started, in milliseconds.
    double ms() const
    {
        timespec now {};
        clock_gettime(m_clock, &now);
        return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
    }
    bool sameThread(const ThreadCpu& other) const
    {
        return pthread_equal(m_thread, other.m_thread) != 0;
    }

private:
    explicit ThreadCpu(pthread_t thread)
        : m_thread(thread)
    {
        pthread_getcpuclockid(thread, &m_clock);
    }

    pthread_t m_thread;
    clockid_t m_clock {};
};

} // namespace korvane::bench
