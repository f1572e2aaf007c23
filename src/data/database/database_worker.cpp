/*
 * Passes jobs to one thread through a queue under a single mutex. post() and postLast() append,
 * loop() takes from the front, and m_stopping closes the queue to new jobs while those already in
 * it still run.
 */
#include "data/database/database_worker.h"

#include <pthread.h>

namespace korvane {

namespace {

    thread_local const DatabaseWorker* t_currentWorker = nullptr;

} // namespace

// The thread starts here and uses the other members at once, so m_thread must stay declared last.
DatabaseWorker::DatabaseWorker()
    : m_thread([this] { loop(); })
{
}

DatabaseWorker::~DatabaseWorker() { join(); }

void DatabaseWorker::join()
{
    stop();
    if (m_thread.joinable())
        m_thread.join();
}

bool DatabaseWorker::post(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_mutex);
        if (m_stopping)
            return false;
        m_jobs.push_back(std::move(job));
    }
    m_wake.notify_one();
    return true;
}

void DatabaseWorker::postLast(std::function<void()> job)
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_stopping)
            m_jobs.push_back(std::move(job));
        m_stopping = true;
    }
    m_wake.notify_one();
}

void DatabaseWorker::stop()
{
    {
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
}

bool DatabaseWorker::isCurrentThread() const { return t_currentWorker == this; }

void DatabaseWorker::loop()
{
    pthread_setname_np(pthread_self(), "korvane-sqlite");
    t_currentWorker = this;
    for (;;) {
        std::function<void()> job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_jobs.empty() || m_stopping; });
            // Empty after the wait means stopping; testing the queue, not m_stopping, lets queued
            // jobs finish.
            if (m_jobs.empty())
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
        }
        // Runs without the lock, so a job may itself call post().
        job();
    }
}

} // namespace korvane
