#pragma once

#include "korvane_app_export.h"

#include <QObject>
#include <QPersistentModelIndex>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvane {

class KeyedListModel;

// Keeps one row of a list where the user sees it while the list's model re-sorts: when the row
// whose `keyRole` value equals `key` is at least partly in the view before a batch of changes,
// the view is scrolled after the batch so that the row stands at the same height on screen
// (within the list's extent). A row out of view, a row the batch removes, and a view the user is
// dragging or flicking are left alone. The model must be a KeyedListModel, whose batches are
// bracketed by rowsAboutToApply() and rowsApplied(). UI thread.
//
//     KeepInView { view: list; model: list.model; keyRole: "num"; key: root.selectedNum }
class KORVANE_APP_EXPORT KeepInView : public QObject {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QQuickItem* view READ view WRITE setView NOTIFY viewChanged)
    Q_PROPERTY(korvane::KeyedListModel* model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(QString keyRole READ keyRole WRITE setKeyRole NOTIFY keyRoleChanged)
    // The kept row's key; undefined (or null) keeps none.
    Q_PROPERTY(QVariant key READ key WRITE setKey NOTIFY keyChanged)

public:
    explicit KeepInView(QObject* parent = nullptr);
    ~KeepInView() override;

    QQuickItem* view() const { return m_view; }
    void setView(QQuickItem* view);
    KeyedListModel* model() const { return m_model; }
    void setModel(KeyedListModel* model);
    QString keyRole() const { return m_keyRole; }
    void setKeyRole(const QString& role);
    QVariant key() const { return m_key; }
    void setKey(const QVariant& key);

Q_SIGNALS:
    void viewChanged();
    void modelChanged();
    void keyRoleChanged();
    void keyChanged();

private:
    void beforeBatch();
    void afterBatch();
    // The kept row's current index; invalid when no row has the key.
    QModelIndex keptIndex();
    bool hasKey() const;

    QPointer<QQuickItem> m_view;
    QPointer<KeyedListModel> m_model;
    QString m_keyRole;
    QVariant m_key;
    int m_role = -1;
    // The kept row as last found; followed through moves by the model.
    QPersistentModelIndex m_found;
    // Where the kept row stood before the batch: its index and its top's distance from the top
    // of the view.
    struct Held {
        QPersistentModelIndex index;
        double offset = 0;
    };
    std::optional<Held> m_held;
    QMetaObject::Connection m_before;
    QMetaObject::Connection m_after;
};

} // namespace korvane
