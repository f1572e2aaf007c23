#pragma once

// The fake radio of the tests on a thread of its own, as a radio is a device of its own: the
// application's event loop and the radio's never wait for each other.

#include "core/async/clock.h"

#include "support/fake_node.h"
#include "support/fake_radio.h"

#include <QObject>
#include <QThread>

#include <functional>

namespace korvane::bench {

// The fake radio with `neighbours` other nodes beside the own node `ownNum`, living and answering
// on a thread of its own.
class RadioThread {
public:
    RadioThread(quint32 ownNum, int neighbours)
    {
        m_thread.start();
        m_anchor.moveToThread(&m_thread);
        onThread([this, ownNum, neighbours] {
            test::FakeNode node = test::FakeNode::standard(ownNum);
            node.addNeighbours(neighbours);
            m_radio = new test::FakeRadio(std::move(node));
        });
    }
    ~RadioThread()
    {
        onThread([this] { delete m_radio; });
        m_thread.quit();
        m_thread.wait();
    }
    RadioThread(const RadioThread&) = delete;
    RadioThread& operator=(const RadioThread&) = delete;

    // Runs `work` on the radio's thread and waits for it.
    void onThread(const std::function<void()>& work)
    {
        QMetaObject::invokeMethod(&m_anchor, work, Qt::BlockingQueuedConnection);
    }
    // Runs `work` on the radio's thread without waiting.
    void post(std::function<void()> work)
    {
        QMetaObject::invokeMethod(&m_anchor, std::move(work), Qt::QueuedConnection);
    }

    test::FakeRadio& radio() { return *m_radio; }
    RadioTarget target() const { return m_radio->target(Clock::system()); }

private:
    QThread m_thread;
    QObject m_anchor;
    test::FakeRadio* m_radio = nullptr;
};

} // namespace korvane::bench
