# Sourced by scripts/test with $T set: a private session bus with an unlocked Secret Service for
# the keychain tests (gnome-keyring's secrets component, its login keyring made and unlocked with
# a test password; its files stay in $T). The bus activates no service, so a name nobody owns
# stays free: a test may own the notification server's name on it. Clients find it through
# DBUS_SESSION_BUS_ADDRESS; the user's own session bus is never touched.
cat >"$T/session-bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:path=$T/session_bus_socket</listen>
  <pidfile>$T/session-bus.pid</pidfile>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/><allow own="*"/>
  </policy>
</busconfig>
CONF
dbus-daemon --config-file="$T/session-bus.conf" --fork
cleanup+=("kill \$(cat '$T/session-bus.pid')")
export DBUS_SESSION_BUS_ADDRESS="unix:path=$T/session_bus_socket"

mkdir -p "$T/keyring-data" "$T/keyring-run"
chmod 700 "$T/keyring-run"
printf %s test-password | XDG_DATA_HOME="$T/keyring-data" XDG_RUNTIME_DIR="$T/keyring-run" \
  gnome-keyring-daemon --foreground --unlock --components=secrets >"$T/keyring.log" 2>&1 &
_keyring_pid=$!
# the keyring before its bus: cleanup runs in reverse order.
cleanup+=("kill $_keyring_pid; wait $_keyring_pid 2>/dev/null")

_ready=0
for _i in $(seq 50); do
  if [ "$(gdbus call --session --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
          --method org.freedesktop.DBus.NameHasOwner org.freedesktop.secrets 2>/dev/null)" = "(true,)" ]; then
    _ready=1
    break
  fi
  sleep 0.1
done
[ "$_ready" = 1 ] || { echo "gnome-keyring did not start; log in $T/keyring.log" >&2; exit 1; }
