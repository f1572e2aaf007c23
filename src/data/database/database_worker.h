#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace korvane {

// The background thread of one database: runs posted jobs one at a time, in the order posted.
// After stop() it finishes the jobs already queued and ends; the destructor waits for that.
class DatabaseWorker {
public:
    DatabaseWorker();
    ~DatabaseWorker();
    DatabaseWorker(const DatabaseWorker&) = delete;
    DatabaseWorker& operator=(const DatabaseWorker&) = delete;

    void post(std::function<void()> job);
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
