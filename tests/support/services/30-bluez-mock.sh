# Sourced by scripts/test with $T set, after the private system bus: a stand-in for bluetoothd
# (python3-dbusmock's bluez5 template) that owns org.bluez on the private system bus, since no
# Bluetooth controller can exist on the test machines. It starts with no adapter; tests add the
# adapter, devices and GATT objects they need through its org.bluez.Mock and
# org.freedesktop.DBus.Mock methods. Debian's python is named in full: another python3 may come
# first on PATH, without Debian's modules.
/usr/bin/python3 -m dbusmock --system --template bluez5 >"$T/bluez-mock.log" 2>&1 &
_bluez_pid=$!
cleanup+=("kill $_bluez_pid; wait $_bluez_pid 2>/dev/null")

_ready=0
for _i in $(seq 50); do
  if [ "$(gdbus call --system --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
          --method org.freedesktop.DBus.NameHasOwner org.bluez 2>/dev/null)" = "(true,)" ]; then
    _ready=1
    break
  fi
  sleep 0.2
done
[ "$_ready" = 1 ] || { echo "the BlueZ stand-in did not start; log in $T/bluez-mock.log" >&2; exit 1; }
