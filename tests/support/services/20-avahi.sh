# Sourced by scripts/test with $T set, after the private system bus: avahi-daemon for DNS-SD
# tests. It runs in its own network namespace, where only the loopback exists (with multicast
# on), so no mDNS packet leaves the machine; clients outside reach it over the private system bus.
# A private mount of /run/avahi-daemon keeps its pid file and socket apart from any other avahi,
# and the namespace name carries this run's folder so that parallel runs do not meet.
AVAHI_NETNS="meshtest-mdns-$(basename "$T")"
ip netns del "$AVAHI_NETNS" 2>/dev/null || true
ip netns add "$AVAHI_NETNS"
cleanup+=("ip netns del '$AVAHI_NETNS'")
ip netns exec "$AVAHI_NETNS" ip link set lo up
ip netns exec "$AVAHI_NETNS" ip link set lo multicast on
cat >"$T/avahi-daemon.conf" <<CONF
[server]
host-name=testhost
domain-name=local
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
CONF
mkdir -p /run/avahi-daemon
# `ip netns exec` and `unshare` both exec, so $! is avahi-daemon itself.
ip netns exec "$AVAHI_NETNS" unshare --mount --propagation private sh -c \
  'mount -t tmpfs tmpfs /run/avahi-daemon && exec avahi-daemon -f "$1" --no-drop-root --no-chroot --no-rlimits' \
  sh "$T/avahi-daemon.conf" >"$T/avahi.log" 2>&1 &
_avahi_pid=$!
# avahi before its bus: cleanup runs in reverse order.
cleanup+=("kill $_avahi_pid; wait $_avahi_pid 2>/dev/null")
export AVAHI_COMPAT_NOWARN=1

_ready=0
for _i in $(seq 50); do
  if [ "$(gdbus call --system --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
          --method org.freedesktop.DBus.NameHasOwner org.freedesktop.Avahi 2>/dev/null)" = "(true,)" ]; then
    _ready=1
    break
  fi
  sleep 0.2
done
[ "$_ready" = 1 ] || { echo "avahi-daemon did not start; log in $T/avahi.log" >&2; exit 1; }
