#pragma once

#include "korvane_app_export.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <algorithm>
#include <functional>
#include <type_traits>
#include <utility>

namespace korvane {

// The base of every list a page hands to QML: rows with a stable key, brought up to date by
// applyRows() as a keyed diff (removals, moves, insertions, changes; never a reset), so that a row
// that stays keeps its delegate, its place under the user's finger and the view's scroll
// position. A subclass holds its rows and its roles. Lives on the UI thread.
//
// The order can be held while the user aims at a row (OrderHold): the rows shown then take their
// new contents in place, but none moves or leaves, and new rows come in below them (the end of
// the list moves no row above it); the newest rows handed in wait and are applied in one batch
// when the order is let go (or flushed).
class KORVANE_APP_EXPORT KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    Q_PROPERTY(bool orderHeld READ isOrderHeld NOTIFY orderHeldChanged)

public:
    explicit KeyedListModel(QObject* parent = nullptr);
    ~KeyedListModel() override;

    int count() const { return rowCount(); }

    bool isOrderHeld() const { return m_orderHeld; }
    // Letting go applies the rows that waited, in one batch.
    void setOrderHeld(bool held);
    // Applies the rows that wait now, in one batch, and goes on holding: for a change the user
    // made himself (another filter), which he expects to see at once.
    void applyWaitingRows();
    // Whether rows handed in while the order was held wait to be applied.
    bool hasWaitingRows() const { return bool(m_waiting); }

Q_SIGNALS:
    void countChanged();
    void orderHeldChanged();
    // Before and after each applyRows(): what a view must know of a row before a batch of
    // changes moves it (KeepInView) is read between the two.
    void rowsAboutToApply();
    void rowsApplied();

protected:
    // Turns `current` (the subclass's rows) into `next` with the fewest signals this single pass
    // finds: runs of gone rows are removed, runs of new rows inserted, a kept row is moved up to
    // its new place and announced as changed when it differs; either way it takes the row of
    // `next`, whose data it then shares. When a key occurs more than once
    // in `next`, its first row wins. While the order is held, only the rows shown take the data
    // of their rows in `next` (announced when it differs) and the rows of `next` not shown yet
    // are added at the end, in their order; `next` itself waits for the release.
    template <class Row, class KeyOf>
    void applyRows(QList<Row>& current, const QList<Row>& next, KeyOf keyOf);

private:
    template <class Row, class KeyOf>
    void updateInPlace(QList<Row>& current, const QList<Row>& next, KeyOf keyOf);

    bool m_orderHeld = false;
    // The newest rows handed in while held, bound to the subclass's list they are for.
    std::function<void()> m_waiting;
};

template <class Row, class KeyOf>
void KeyedListModel::applyRows(QList<Row>& current, const QList<Row>& next, KeyOf keyOf)
{
    using Key = std::decay_t<std::invoke_result_t<KeyOf, const Row&>>;
    // The rows are read while `current` changes; the shown list itself is already up to date.
    if (&next == &current)
        return;
    if (m_orderHeld) {
        // `next` is copied: the caller's list may be gone by the release. Rows are implicitly
        // shared, so this costs no copy of their data.
        m_waiting = [this, &current, next, keyOf] { applyRows(current, next, keyOf); };
        updateInPlace(current, next, keyOf);
        return;
    }
    m_waiting = nullptr;
    Q_EMIT rowsAboutToApply();
    const qsizetype before = current.size();

    QSet<Key> wantedKeys;
    wantedKeys.reserve(next.size());
    for (const Row& row : next)
        wantedKeys.insert(keyOf(row));
    // Repeated keys are rare (a caller's mistake); only then is a copy of the rows made.
    QList<Row> unique;
    if (wantedKeys.size() != next.size()) {
        QSet<Key> seen;
        for (const Row& row : next) {
            const Key key = keyOf(row);
            if (!seen.contains(key)) {
                seen.insert(key);
                unique.append(row);
            }
        }
    }
    const QList<Row>& wanted = wantedKeys.size() != next.size() ? unique : next;

    // From the end, so the indices of the rows still to look at stay valid.
    for (qsizetype last = current.size() - 1; last >= 0; --last) {
        if (wantedKeys.contains(keyOf(current.at(last))))
            continue;
        qsizetype first = last;
        while (first > 0 && !wantedKeys.contains(keyOf(current.at(first - 1))))
            --first;
        beginRemoveRows({}, int(first), int(last));
        current.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }

    QSet<Key> kept;
    kept.reserve(current.size());
    for (const Row& row : std::as_const(current))
        kept.insert(keyOf(row));

    // Rows 0..i-1 already match; every kept key of wanted[i..] is at i or below it.
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        const Key key = keyOf(wanted.at(i));
        if (!kept.contains(key)) {
            qsizetype last = i;
            while (last + 1 < wanted.size() && !kept.contains(keyOf(wanted.at(last + 1))))
                ++last;
            beginInsertRows({}, int(i), int(last));
            // The kept rows are moved, not copied: a row can be large (a chat bubble).
            QList<Row> spliced;
            spliced.reserve(current.size() + last - i + 1);
            for (qsizetype k = 0; k < i; ++k)
                spliced.append(std::move(current[k]));
            spliced.append(wanted.mid(i, last - i + 1));
            for (qsizetype k = i; k < current.size(); ++k)
                spliced.append(std::move(current[k]));
            current = std::move(spliced);
            endInsertRows();
            i = last;
            continue;
        }
        qsizetype at = i;
        while (!(keyOf(current.at(at)) == key))
            ++at;
        if (at != i) {
            beginMoveRows({}, int(at), int(at), {}, int(i));
            current.move(at, i);
            endMoveRows();
        }
        // An equal row is replaced too, without an announcement: a caller that keeps its rows
        // and hands the same ones in again (a cache of rows worked out per item) then shares
        // their data with these, and implicitly shared values compare at once the next time
        // instead of member by member.
        const bool changed = !(current.at(i) == wanted.at(i));
        current[i] = wanted.at(i);
        if (changed)
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
    if (current.size() != before)
        Q_EMIT countChanged();
    Q_EMIT rowsApplied();
}

template <class Row, class KeyOf>
void KeyedListModel::updateInPlace(QList<Row>& current, const QList<Row>& next, KeyOf keyOf)
{
    using Key = std::decay_t<std::invoke_result_t<KeyOf, const Row&>>;
    Q_EMIT rowsAboutToApply();
    // Mostly the order did not change (a tick of the clock ages every row): the rows are matched
    // in step until the first difference, and only the rest is looked up by key.
    qsizetype same = 0;
    while (same < current.size() && same < next.size()
        && keyOf(current.at(same)) == keyOf(next.at(same)))
        ++same;
    // The rows of `next` past those in step, by key; each shown row takes its own out, so that
    // those left are the rows new to the list.
    QHash<Key, qsizetype> at;
    if (same < next.size()) {
        at.reserve(next.size() - same);
        // From the end, so that the first row of a repeated key wins.
        for (qsizetype i = next.size() - 1; i >= same; --i)
            at.insert(keyOf(next.at(i)), i);
    }
    for (qsizetype i = 0; i < current.size(); ++i) {
        qsizetype from = i;
        if (i >= same) {
            const auto found = at.find(keyOf(current.at(i)));
            // A row that is gone stays as it was until the release.
            if (found == at.end())
                continue;
            from = *found;
            at.erase(found);
        }
        const bool changed = !(current.at(i) == next.at(from));
        current[i] = next.at(from);
        if (changed)
            Q_EMIT dataChanged(index(int(i)), index(int(i)));
    }
    if (!at.isEmpty()) {
        QList<qsizetype> fresh = at.values();
        std::sort(fresh.begin(), fresh.end());
        const qsizetype first = current.size();
        beginInsertRows({}, int(first), int(first + fresh.size() - 1));
        current.reserve(first + fresh.size());
        for (const qsizetype from : std::as_const(fresh))
            current.append(next.at(from));
        endInsertRows();
        Q_EMIT countChanged();
    }
    Q_EMIT rowsApplied();
}

} // namespace korvane
