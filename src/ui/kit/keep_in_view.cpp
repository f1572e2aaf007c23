#include "ui/kit/keep_in_view.h"

#include "ui/kit/keyed_list_model.h"
#include "ui/kit/list_view_port.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace korvane {

namespace {

    // QQuickItemView::PositionMode::Beginning.
    constexpr int positionAtBeginning = 0;

} // namespace

KeepInView::KeepInView(QObject* parent)
    : QObject(parent)
{
}

KeepInView::~KeepInView()
{
    disconnect(m_before);
    disconnect(m_after);
}

void KeepInView::setView(QQuickItem* view)
{
    if (m_view == view)
        return;
    m_view = view;
    m_held.reset();
    Q_EMIT viewChanged();
}

void KeepInView::setModel(KeyedListModel* model)
{
    if (m_model == model)
        return;
    disconnect(m_before);
    disconnect(m_after);
    m_model = model;
    m_role = -1;
    m_found = QPersistentModelIndex();
    m_held.reset();
    if (model) {
        m_before
            = connect(model, &KeyedListModel::rowsAboutToApply, this, &KeepInView::beforeBatch);
        m_after = connect(model, &KeyedListModel::rowsApplied, this, &KeepInView::afterBatch);
    }
    Q_EMIT modelChanged();
}

void KeepInView::setKeyRole(const QString& role)
{
    if (m_keyRole == role)
        return;
    m_keyRole = role;
    m_role = -1;
    m_found = QPersistentModelIndex();
    Q_EMIT keyRoleChanged();
}

void KeepInView::setKey(const QVariant& key)
{
    if (m_key == key && m_key.isValid() == key.isValid())
        return;
    m_key = key;
    m_found = QPersistentModelIndex();
    Q_EMIT keyChanged();
}

bool KeepInView::hasKey() const { return m_key.isValid() && !m_key.isNull(); }

QModelIndex KeepInView::keptIndex()
{
    if (!m_model || !hasKey())
        return {};
    if (m_role < 0) {
        const QHash<int, QByteArray> roles = m_model->roleNames();
        m_role = roles.key(m_keyRole.toUtf8(), -1);
        if (m_role < 0)
            return {};
    }
    // The row found last time is followed by the model through moves; only when it went (or
    // the key changed) is the list searched again.
    if (m_found.isValid() && m_found.model() == m_model && m_found.data(m_role) == m_key)
        return m_found;
    const int count = m_model->rowCount();
    for (int row = 0; row < count; ++row) {
        const QModelIndex index = m_model->index(row);
        if (index.data(m_role) == m_key) {
            m_found = index;
            return index;
        }
    }
    m_found = QPersistentModelIndex();
    return {};
}

void KeepInView::beforeBatch()
{
    m_held.reset();
    // The user's own scrolling wins over keeping the row.
    if (!m_view || !m_view->isVisible() || m_view->height() <= 0
        || m_view->property("moving").toBool())
        return;
    const QModelIndex index = keptIndex();
    if (!index.isValid())
        return;
    QQuickItem* item = ListViewPort(m_view).itemAt(index.row());
    if (!item || !item->isVisible())
        return;
    const double top = item->y() - m_view->property("contentY").toDouble();
    if (top + item->height() <= 0 || top >= m_view->height())
        return;
    m_held = Held { QPersistentModelIndex(index), top };
}

void KeepInView::afterBatch()
{
    if (!m_held)
        return;
    const Held held = *std::exchange(m_held, std::nullopt);
    if (!held.index.isValid() || !m_view)
        return;
    const int row = held.index.row();
    ListViewPort port(m_view);
    // The view takes the batch in now, so the rows stand where the next frame draws them.
    port.layoutNow();
    QQuickItem* item = port.itemAt(row);
    if (!item) {
        QMetaObject::invokeMethod(
            m_view.data(), "positionViewAtIndex", Q_ARG(int, row), Q_ARG(int, positionAtBeginning));
        item = port.itemAt(row);
        if (!item)
            return;
    }
    const auto real = [this](const char* name) { return m_view->property(name).toDouble(); };
    const double first = real("originY") - real("topMargin");
    const double last = std::max(
        first, real("originY") + real("contentHeight") + real("bottomMargin") - m_view->height());
    const double contentY = std::clamp(item->y() - held.offset, first, last);
    if (std::abs(contentY - real("contentY")) >= 0.5)
        m_view->setProperty("contentY", contentY);
}

} // namespace korvane
