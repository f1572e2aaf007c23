#pragma once

#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QList>
#include <QString>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// One extra view element a configuration section shows beside its form (a warning line, an
// empty-state panel, a row that acts on the form, or the slot of a tile another screen provides).
// `kind` names the element the view draws; `text` and `icon` are what the generic kinds show;
// `data` carries anything else an element needs.
struct SectionExtra {
    // Unique among the elements of one place; the row key.
    QString id;
    QString kind;
    QString text {};
    QString icon {};
    QVariantMap data {};

    friend bool operator==(const SectionExtra&, const SectionExtra&) = default;
};

// The extra elements of one place of a section page (below the form, or below one group card),
// in order, kept up to date by keyed diffs so that an element that stays keeps its delegate and
// whatever the user does in it. Lives on the UI thread.
class KORVANE_APP_EXPORT SectionExtrasModel : public KeyedListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The section page model makes the extras")

public:
    // DataRole is named "details" in QML, where every item has a "data" of its own.
    enum Role { ExtraIdRole = Qt::UserRole + 1, KindRole, TextRole, IconRole, DataRole };
    Q_ENUM(Role)

    explicit SectionExtrasModel(QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<SectionExtra>& rows() const { return m_rows; }
    // The kinds in order, for tests and logs.
    QStringList kinds() const;
    void setRows(const QList<SectionExtra>& rows);

private:
    QList<SectionExtra> m_rows;
};

} // namespace korvane
