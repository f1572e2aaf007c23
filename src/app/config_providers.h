#pragma once

// The radio's configuration as the settings screens edit it: live, decoded rows of the
// configuration cache of the node database in use, the own node's row and device facts, the
// admin writer bound to the radio session, and the key backups in the secure store.
//
// Every cache provider follows one row: a new value when the row is written, nothing when it is
// deleted (a cleared device configuration), the error state when its bytes cannot be decoded. At
// a node database switch they start again on the new database.
//
// The security section never lies in the cache with its private key. configProvider(u"security")
// puts the own node's key back from the secure store before it yields, and a row cached before
// keys moved out is moved once: the key is written to the secure store, and only after that
// write succeeded is the row rewritten without it. A secure store that cannot be read gives the
// error state, never a section with an empty key.

#include "app/async_value.h"
#include "app/own_device.h"
#include "app/provider.h"
#include "app/provider_family.h"
#include "data/database/nodes_table.h"
#include "data/settings/admin_settings.h"

#include "korvane_app_export.h"

#include "meshtastic/config.pb.h"
#include "meshtastic/module_config.pb.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <optional>

namespace korvane {

class KeyBackupStore;

// The radio session's own node number (RadioSession::myNodeNum), changing only when the number
// does: none before a radio reported itself in this run and after a disconnect; it stays through
// a dropped link while the session reconnects. Unlike ownNodeNumProvider it never falls back to
// the node database in use.
extern KORVANE_APP_EXPORT const Provider<std::optional<quint32>> sessionOwnNumProvider;

// The cached Config of "config." + the section name ("lora", "security"); none when not cached.
extern KORVANE_APP_EXPORT const
    ProviderFamily<QString, AsyncValue<std::optional<meshtastic::Config>>>
        configProvider;
// The cached ModuleConfig of "module." + the section name ("mqtt"); none when not cached.
extern KORVANE_APP_EXPORT const
    ProviderFamily<QString, AsyncValue<std::optional<meshtastic::ModuleConfig>>>
        moduleConfigProvider;
// The text cached under a full key ("ringtone", "cannedMessages"), malformed UTF-8 replaced; none
// when not cached.
extern KORVANE_APP_EXPORT const ProviderFamily<QString, AsyncValue<std::optional<QString>>>
    nodeTextProvider;
// The own node's private key as configProvider(u"security") restores it; none while no security
// section is cached or it holds no key; the error state when the secure store failed. For the
// services that sign as the own node.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<std::optional<QByteArray>>>
    nodePrivateKeyProvider;

// The own node's nodes row; none at once while no radio has reported its number in this run, and
// none while the row does not exist.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<std::optional<Node>>> ownNodeProvider;
// The firmware text and metadata of the my_node row.
extern KORVANE_APP_EXPORT const Provider<AsyncValue<OwnDevice>> ownDeviceProvider;

// The admin writer bound to the radio session (send, own number while ready, next packet id) and
// to the secure store's key vault (none without a secure store: security sections are then
// refused). Built once for the run.
extern KORVANE_APP_EXPORT const Provider<AdminSettings> adminSettingsProvider;
// The key backups over the host's secure store, for the run; its operations fail with
// SecureStoreError when the host has none.
extern KORVANE_APP_EXPORT const Provider<std::shared_ptr<KeyBackupStore>> keyBackupStoreProvider;

} // namespace korvane
