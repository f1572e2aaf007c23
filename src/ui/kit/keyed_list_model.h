#pragma once

#include "korvane_app_export.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <type_traits>
#include <utility>

namespace korvane {

// The base of every list a page hands to QML: rows with a stable key, brought up to date by
// applyRows() as a keyed diff (removals, moves, insertions, changes; never a reset), so that a row
// that stays keeps its delegate, its place under the user's finger and the view's scroll
// position. A subclass holds its rows and its roles. Lives on the UI thread.
class KORVANE_APP_EXPORT KeyedListModel : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    explicit KeyedListModel(QObject* parent = nullptr);

    int count() const { return rowCount(); }

Q_SIGNALS:
    void countChanged();
    // Before and after each applyRows(): what a view must know of a row before a batch of
    // changes moves it (KeepInView) is read between the two.
    void rowsAboutToApply();
    void rowsApplied();

protected:
    // Turns `current` (the subclass's rows) into `next` with the fewest signals this single pass
    // finds: runs of gone rows are removed, runs of new rows inserted, a kept row is moved up to
    // its new place and announced as changed when it differs; either way it takes the row of
    // `next`, whose data it then shares. When a key occurs more than once
    // in `next`, its first row wins.
    template <class Row, class KeyOf>
    void applyRows(QList<Row>& current, const QList<Row>& next, KeyOf keyOf);
};

template <class Row, class KeyOf>
void KeyedListModel::applyRows(QList<Row>& current, const QList<Row>& next, KeyOf keyOf)
{
    using Key = std::decay_t<std::invoke_result_t<KeyOf, const Row&>>;
    // The rows are read while `current` changes; the shown list itself is already up to date.
    if (&next == &current)
        return;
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

} // namespace korvane
