#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace korvane {

// The background thread of one database: runs posted jobs one at a time, in the order posted.
// After stop() it refuses new jobs, finishes the ones already queued and ends; the destructor
// waits for that.
class DatabaseWorker {
public:
    DatabaseWorker();
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    // Queues `job` unless the worker is stopping; false when it was refused (and dropped).
    [[nodiscard]] bool post(std::function<void()> job);
    // Queues `job` as the last one: stops the worker in the same step, so that no later post()
    // can land behind it.
    void postLast(std::function<void()> job);
    void stop();
    // stop(), then waits until the thread has run the queued jobs and ended.
    void join();
    // The caller runs on this worker's thread (inside one of its jobs).
    bool isCurrentThread() const;

private:
    void loop();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::function<void()>> m_jobs;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace korvane
