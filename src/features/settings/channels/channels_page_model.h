#pragma once

#include "app/provider_subscription.h"
#include "data/database/channels_table.h"
#include "ui/kit/keyed_list_model.h"

#include "korvane_app_export.h"

#include <QList>
#include <QPointer>
#include <QQmlParserStatus>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace korvane {

class ProviderContainer;

// One row of the channel list: an active slot as the list shows it.
struct ChannelsPageRow {
    qint64 index = 0;
    QString title;
    QString subtitle;
    // The slot's key is at least two bytes (not none, not the one-byte default key).
    bool locked = false;

    friend bool operator==(const ChannelsPageRow&, const ChannelsPageRow&) = default;
};

// The view model of the radio's channel list (ChannelsPageModel {}): the active slots (role above
// 0) of the stored channel table in index order, keyed by index, each with its title (the name;
// an unnamed primary shows the modem preset's name, any other unnamed slot "Channel " and its
// index), "Первичный" or "Второй" and whether its key locks it; and the location of the lowest
// free secondary slot as a new channel, empty when all seven are taken. While the table is
// loading or cannot be read there are no rows, and the add row offers slot 1.
//
// Made by QML (the container is found through the engine when the component is complete) or by
// C++ with a container. Holds no state beyond what the providers give; lives on the UI thread.
class KORVANE_APP_EXPORT ChannelsPageModel : public KeyedListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ELEMENT

    // "/settings/channels/<free>?new=1"; empty when no slot is free.
    Q_PROPERTY(QString addLocation READ addLocation NOTIFY addLocationChanged)
    Q_PROPERTY(QString shareLocation READ shareLocation CONSTANT)
    Q_PROPERTY(QString importLocation READ importLocation CONSTANT)

public:
    enum Role { SlotRole = Qt::UserRole + 1, TitleRole, SubtitleRole, LockedRole, LocationRole };
    Q_ENUM(Role)

    // The location of the editor of slot `index`.
    static QString editLocation(qint64 index, bool isNew = false);
    // The title a channel is shown with: its name; an unnamed primary the preset name
    // (`presetName`, "LongFast" while unknown); any other unnamed one "Channel " and its index.
    static QString channelTitle(const MeshChannel& channel, const QString& presetName);
    // The rows shown for `channels` with the preset name `presetName`.
    static QList<ChannelsPageRow> rowsOf(
        const QList<MeshChannel>& channels, const QString& presetName);

    explicit ChannelsPageModel(QObject* parent = nullptr);
    explicit ChannelsPageModel(ProviderContainer& container, QObject* parent = nullptr);
    ~ChannelsPageModel() override;

    void classBegin() override { }
    void componentComplete() override;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const QList<ChannelsPageRow>& rows() const { return m_rows; }
    std::optional<qint64> freeIndex() const { return m_freeIndex; }
    QString addLocation() const;
    QString shareLocation() const;
    QString importLocation() const;

Q_SIGNALS:
    void addLocationChanged();

private:
    void attach(ProviderContainer& container);
    void rebuild();

    QPointer<ProviderContainer> m_container;
    QList<MeshChannel> m_channels;
    QString m_presetName;
    QList<ChannelsPageRow> m_rows;
    std::optional<qint64> m_freeIndex;
    ProviderSubscription m_channelsSubscription;
    ProviderSubscription m_presetSubscription;
};

} // namespace korvane
