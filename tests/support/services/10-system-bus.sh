# Sourced by scripts/test with $T set: a private system D-Bus for avahi (DNS-SD) and the fake
# BlueZ. Clients find it through DBUS_SYSTEM_BUS_ADDRESS; the real system bus is never touched.
cat >"$T/system-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$T/system_bus_socket</listen>
  <pidfile>$T/system-bus.pid</pidfile>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/><allow own="*"/><allow send_destination="*"/><allow receive_sender="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$T/system-bus.conf" --fork
cleanup+=("kill \$(cat '$T/system-bus.pid')")
export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$T/system_bus_socket"

for _i in $(seq 50); do
  gdbus call --system --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method org.freedesktop.DBus.GetId >/dev/null 2>&1 && break
  sleep 0.1
done
gdbus call --system --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
  --method org.freedesktop.DBus.GetId >/dev/null \
  || { echo "private system bus did not start; files in $T" >&2; exit 1; }
