#!/usr/bin/env bash
# in_namespace.sh COMMAND...: runs COMMAND in a network namespace of its own (unshare -rn)
# whose only link is loopback, up, with multicast on and routes for 224.0.0.0/4 and
# ff02::/16, so that multicast DNS reaches this namespace's peers and nothing else.
# Exits 77 (skipped) with the reason when no such namespace can be made here.
set -uo pipefail
if [[ ${CAMSDK_IN_DISCOVERY_NAMESPACE-} == 1 ]]; then
  ip link set lo up multicast on &&
    ip route add 224.0.0.0/4 dev lo &&
    ip -6 route add ff02::/16 dev lo table local 2>/dev/null
  [[ $(ip -o link show lo) == *MULTICAST* ]] || { echo "namespace: loopback without multicast"; exit 77; }
  exec "$@"
fi
command -v unshare >/dev/null && command -v ip >/dev/null ||
  { echo "namespace: no unshare or ip here (util-linux, iproute2)"; exit 77; }
if ! reason=$(unshare -rn true 2>&1); then
  echo "namespace: cannot make a network namespace: $reason"; exit 77
fi
CAMSDK_IN_DISCOVERY_NAMESPACE=1 exec unshare -rn "$0" "$@"
