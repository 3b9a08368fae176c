#!/bin/sh
# The VNC server installer the maker publishes at /download/x11vnc-setup.sh. The setup
# starts it only when its SHA-256 equals the digest the setup carries (services/
# remote_support.cpp); any change here needs that digest renewed.
# It installs x11vnc from the distribution's own, signed packages.
set -e
if command -v apt-get >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get install -y x11vnc
elif command -v dnf >/dev/null 2>&1; then
    dnf install -y x11vnc
elif command -v zypper >/dev/null 2>&1; then
    zypper --non-interactive install x11vnc
else
    echo "Kein bekannter Paketmanager gefunden; bitte x11vnc von Hand installieren." >&2
    exit 1
fi
