#include "ui/kit/keyed_list_model.h"

namespace korvane {

KeyedListModel::KeyedListModel(QObject* parent)
    : QAbstractListModel(parent)
{
}

KeyedListModel::~KeyedListModel() = default;

void KeyedListModel::setOrderHeld(bool held)
{
    if (held == m_orderHeld)
        return;
    m_orderHeld = held;
    Q_EMIT orderHeldChanged();
    if (!held) {
        // Taken out first: applying replaces what waits.
        if (const std::function<void()> waiting = std::exchange(m_waiting, {}))
            waiting();
    }
}

void KeyedListModel::applyWaitingRows()
{
    const std::function<void()> waiting = std::exchange(m_waiting, {});
    if (!waiting)
        return;
    const bool held = std::exchange(m_orderHeld, false);
    waiting();
    m_orderHeld = held;
}

} // namespace korvane
