# The protocol schema files, compiled by protoc into generated/meshtastic/*.pb.{h,cc}.
set(KORVANE_PROTO_FILES
    atak.proto
    module_config.proto
    mesh.proto
    apponly.proto
    mqtt.proto
    admin.proto
    localonly.proto
    clientonly.proto
    channel.proto
    portnums.proto
    xmodem.proto
    device_ui.proto
    connection_status.proto
    telemetry.proto
    config.proto
)
