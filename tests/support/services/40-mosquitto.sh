# Sourced by scripts/test with $T set: a mosquitto broker on 127.0.0.1 for the MQTT tests, with a
# private test CA. Listeners: plain MQTT, TLS, WebSocket, WebSocket over TLS (certificate for
# localhost and 127.0.0.1) and one more TLS listener whose certificate names another host, for
# the host-name check. The ports are the kernel's choice, kept for this run, so that parallel
# runs on one machine do not meet; tests find them in KORVANE_MQTT_*_PORT and the CA in
# KORVANE_MQTT_CA.
_mq="$T/mosquitto"
mkdir -p "$_mq"

_cert() { # name subjectAltName
  openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -subj "/CN=$1" \
    -keyout "$_mq/$1.key" -out "$_mq/$1.csr" 2>/dev/null
  printf 'subjectAltName=%s\n' "$2" >"$_mq/$1.ext"
  openssl x509 -req -in "$_mq/$1.csr" -CA "$_mq/ca.crt" -CAkey "$_mq/ca.key" -CAcreateserial \
    -days 30 -extfile "$_mq/$1.ext" -out "$_mq/$1.crt" 2>/dev/null
}
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 30 \
  -subj "/CN=Korvane Test CA" -keyout "$_mq/ca.key" -out "$_mq/ca.crt" 2>/dev/null
_cert localhost "DNS:localhost,IP:127.0.0.1"
_cert other.invalid "DNS:other.invalid"
chmod 600 "$_mq"/*.key

# Five ports the kernel hands out, kept for this run by a helper that holds them bound (with
# address reuse, never listening) until the run ends: nobody else gets them meanwhile, neither
# before mosquitto listens on them nor after, and mosquitto (which asks for address reuse too)
# listens on them all the same.
/usr/bin/python3 -c '
import signal, socket, sys
socks = [socket.socket() for _ in range(5)]
for s in socks:
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", 0))
print(" ".join(str(s.getsockname()[1]) for s in socks), flush=True)
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
signal.pause()
' >"$_mq/ports" 2>"$_mq/ports.log" &
_mq_ports_pid=$!
cleanup+=("kill $_mq_ports_pid; wait $_mq_ports_pid 2>/dev/null")
for _i in $(seq 50); do
  [ -s "$_mq/ports" ] && break
  kill -0 "$_mq_ports_pid" 2>/dev/null || break
  sleep 0.1
done
read -r _p_plain _p_tls _p_ws _p_wss _p_other <"$_mq/ports" || true
[ -n "${_p_other:-}" ] || { echo "no ports for mosquitto; log in $_mq/ports.log" >&2; exit 1; }

cat >"$_mq/mosquitto.conf" <<CONF
per_listener_settings false
allow_anonymous true
persistence false
user root
log_dest file $_mq/mosquitto.log
listener $_p_plain 127.0.0.1
listener $_p_tls 127.0.0.1
cafile $_mq/ca.crt
certfile $_mq/localhost.crt
keyfile $_mq/localhost.key
listener $_p_ws 127.0.0.1
protocol websockets
socket_domain ipv4
listener $_p_wss 127.0.0.1
protocol websockets
socket_domain ipv4
cafile $_mq/ca.crt
certfile $_mq/localhost.crt
keyfile $_mq/localhost.key
listener $_p_other 127.0.0.1
cafile $_mq/ca.crt
certfile $_mq/other.invalid.crt
keyfile $_mq/other.invalid.key
CONF
mosquitto -c "$_mq/mosquitto.conf" >"$_mq/stderr.log" 2>&1 &
_mq_pid=$!
cleanup+=("kill $_mq_pid; wait $_mq_pid 2>/dev/null")
# Up once every listener takes connections (nothing else can listen on these ports); a
# mosquitto that could not open one exits.
_mq_started=0
for _i in $(seq 100); do
  kill -0 "$_mq_pid" 2>/dev/null || break
  _up=1
  for _p in $_p_plain $_p_tls $_p_ws $_p_wss $_p_other; do
    (exec 3<>"/dev/tcp/127.0.0.1/$_p") 2>/dev/null || { _up=0; break; }
  done
  if [ "$_up" = 1 ]; then
    _mq_started=1
    break
  fi
  sleep 0.1
done
[ "$_mq_started" = 1 ] || { echo "mosquitto did not start; logs in $_mq" >&2; exit 1; }

export KORVANE_MQTT_PORT=$_p_plain KORVANE_MQTT_TLS_PORT=$_p_tls KORVANE_MQTT_WS_PORT=$_p_ws
export KORVANE_MQTT_WSS_PORT=$_p_wss KORVANE_MQTT_OTHER_NAME_PORT=$_p_other
export KORVANE_MQTT_CA="$_mq/ca.crt"
