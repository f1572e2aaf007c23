/*
 * Numbers the choices of AdminMessage's payload oneof and ties that numbering to the message type
 * for whichCase(). The enumerators have no explicit values, so their order alone fixes each
 * position.
 */
#pragma once

#include "core/proto/oneof_case.h"
#include "korvane_app_export.h"

#include "meshtastic/admin.pb.h"

namespace korvane::proto {

// The request, command or answer an AdminMessage carries; sessionPasskey stands outside the choice,
// so a message holding only it reports notSet. The answers the application handles sit at
// positions 1 (getChannelResponse), 5 (getConfigResponse), 7 (getModuleConfigResponse),
// 9 (getCannedMessageModuleMessagesResponse) and 13 (getRingtoneResponse).
enum class AdminMessage_PayloadVariant {
    // Counting starts at 0 here. A member inserted above getRingtoneResponse would shift it from
    // 13 to 14, and likewise move any other listed position that follows the insertion.
    getChannelRequest,
    getChannelResponse,
    getOwnerRequest,
    getOwnerResponse,
    getConfigRequest,
    getConfigResponse,
    getModuleConfigRequest,
    getModuleConfigResponse,
    getCannedMessageModuleMessagesRequest,
    getCannedMessageModuleMessagesResponse,
    getDeviceMetadataRequest,
    getDeviceMetadataResponse,
    getRingtoneRequest,
    getRingtoneResponse,
    getDeviceConnectionStatusRequest,
    getDeviceConnectionStatusResponse,
    setHamMode,
    getNodeRemoteHardwarePinsRequest,
    getNodeRemoteHardwarePinsResponse,
    enterDfuModeRequest,
    deleteFileRequest,
    setScale,
    backupPreferences,
    restorePreferences,
    removeBackupPreferences,
    sendInputEvent,
    setOwner,
    setChannel,
    setConfig,
    setModuleConfig,
    setCannedMessageModuleMessages,
    setRingtoneMessage,
    removeByNodenum,
    setFavoriteNode,
    removeFavoriteNode,
    setFixedPosition,
    removeFixedPosition,
    setTimeOnly,
    getUiConfigRequest,
    getUiConfigResponse,
    storeUiConfig,
    setIgnoredNode,
    removeIgnoredNode,
    toggleMutedNode,
    beginEditSettings,
    commitEditSettings,
    addContact,
    keyVerification,
    factoryResetDevice,
    rebootOtaSeconds,
    exitSimulator,
    rebootSeconds,
    shutdownSeconds,
    factoryResetConfig,
    nodedbReset,
    otaRequest,
    sensorConfig,
    lockdownAuth,
    // Stands last, at position 58, after the 58 choices numbered 0 to 57. Adding a choice before
    // it changes this number, so compare with the name and not with 58.
    notSet,
};

// This specialization must be declared before anything instantiates the traits for this enum.
template <> struct OneofCaseTraits<AdminMessage_PayloadVariant> {
    using Message = meshtastic::AdminMessage;
    // The oneof is named by plain text, so the compiler does not notice a spelling that differs
    // from the schema.
    static constexpr const char* oneof = "payload_variant";
};

// Other payload enums declare functions of the same name; the argument's message type selects the
// overload.
KORVANE_APP_EXPORT AdminMessage_PayloadVariant whichPayloadVariant(
    const meshtastic::AdminMessage& admin);

} // namespace korvane::proto
