#pragma once

#include "core/radio/endpoint.h"
#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvane {

// One list of the connection screen (recent connections, radios on the network, Bluetooth
// devices, serial ports) as rows with a key, texts, an icon name and the endpoint a tap connects
// to. setRows() applies the new list as a keyed diff (removals, moves, insertions, changes), so
// a row that stays keeps its delegate. Lives on the UI thread.
// The base is named in full so that QML's type registration finds it (and with it `count`).
class KORVANE_APP_EXPORT ConnectionRowModel : public korvane::KeyedListModel {
    Q_OBJECT
    QML_ANONYMOUS

public:
    struct Row {
        QString key; // unique within the list
        QString title;
        QString subtitle;
        QString icon; // icon font ligature
        Endpoint endpoint;

        friend bool operator==(const Row&, const Row&) = default;
    };

    enum Role { KeyRole = Qt::UserRole + 1, TitleRole, SubtitleRole, IconRole };

    explicit ConnectionRowModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<Row>& rows() const { return m_rows; }
    std::optional<Row> find(const QString& key) const;
    void setRows(const QList<Row>& rows);

    // The texts of row `index` (key, title, subtitle, icon) for QML tests and scripts; empty
    // outside the list.
    Q_INVOKABLE QVariantMap get(int index) const;

private:
    QList<Row> m_rows;
};

} // namespace korvane
