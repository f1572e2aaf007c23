#pragma once

#include "korvane_app_export.h"

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace korvane {

// The lines of a report's journal for the log view: the text split at every "\n", an empty line
// kept as an empty row (a text ending in "\n" ends with one). Holds the text once and the start
// of each line; a row's text is cut out only when the list asks for it, so a list view builds
// only the rows it shows. UI thread.
class KORVANE_APP_EXPORT ReportLogLines : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(QString text READ text WRITE setText NOTIFY countChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { LineRole = Qt::UserRole + 1 };

    using QAbstractListModel::QAbstractListModel;

    // Replaces the lines with those of `text`.
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    int count() const { return int(m_starts.size()); }
    // The line at `row`; "" outside.
    Q_INVOKABLE QString line(int row) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

Q_SIGNALS:
    void countChanged();

private:
    QString m_text;
    QList<qsizetype> m_starts;
};

} // namespace korvane
