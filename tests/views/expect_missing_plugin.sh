#!/bin/sh
# Runs a connect test on a stack whose client lacks a plugin (tools/with-vpn-stack
# --without-plugin NAME), as a machine without the package that brings it does: the test must
# fail, and charon-nm's log must say why.
#   expect_missing_plugin.sh 'WHAT CHARON-NM LOGS' COMMAND [ARG...]
set -u
expected=$1
shift
if "$@"; then
    echo "FAIL: the connect worked although charon-nm lacked a plugin it needs"
    exit 1
fi
if ! grep -F -- "$expected" "$KELVRA_VPN_STACK_DIR/log/charon-nm.log"; then
    echo "FAIL: charon-nm's log does not say '$expected'"
    exit 1
fi
echo "PASS: the connect failed, and charon-nm's log says why"
