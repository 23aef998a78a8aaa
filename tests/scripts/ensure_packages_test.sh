#!/bin/bash
# scripts/ensure-packages with stand-ins for dpkg-query, id, sudo and
# apt-get on a PATH of their own: nothing to do when all is installed; one
# line with the exact command when it cannot install (not root and no sudo,
# or apt-get failing); apt-get told to wait for the lock.
#
# Usage: ensure_packages_test.sh SCRIPT
set -u
SCRIPT=$1

fail() {
  echo "ensure-packages test: FAIL: $*" >&2
  exit 1
}

tools=$(mktemp -d)
trap 'rm -rf "$tools"' EXIT
for tool in bash env grep cat; do ln -s "$(command -v $tool)" "$tools/$tool"; done
# dpkg-query: the packages named in $INSTALLED are installed.
cat >"$tools/dpkg-query" <<'TOOL'
#!/bin/bash
for pkg in $INSTALLED; do [ "$pkg" = "${!#}" ] && { echo -n "install ok installed"; exit 0; }; done
exit 1
TOOL
cat >"$tools/id" <<'TOOL'
#!/bin/bash
echo "$USER_ID"
TOOL
# apt-get: records its arguments, fails when $APT_FAILS is set.
cat >"$tools/apt-get" <<'TOOL'
#!/bin/bash
echo "apt-get $*" >>"$CALLS"
[ -z "${APT_FAILS:-}" ]
TOOL
cat >"$tools/sudo.present" <<'TOOL'
#!/bin/bash
echo "sudo" >>"$CALLS"
exec "$@"
TOOL
chmod +x "$tools"/*

# run ROOT|USER|SUDO-USER APT-OK|APT-FAILS INSTALLED...: the script asked for pkg-a and pkg-b.
run() {
  user=$1 apt=$2
  shift 2
  rm -f "$tools/sudo" "$tools/calls"
  [ "$user" = SUDO-USER ] && cp "$tools/sudo.present" "$tools/sudo"
  : >"$tools/calls"
  PATH=$tools INSTALLED="$*" USER_ID=$([ "$user" = ROOT ] && echo 0 || echo 1000) CALLS=$tools/calls \
    APT_FAILS=$([ "$apt" = APT-FAILS ] && echo 1) "$tools/bash" "$SCRIPT" pkg-a pkg-b >"$tools/out" 2>"$tools/err"
  status=$?
}
last_line() { tail -n 1 "$tools/err"; }

run USER APT-FAILS pkg-a pkg-b
[ "$status" -eq 0 ] && [ ! -s "$tools/calls" ] && [ ! -s "$tools/err" ] ||
  fail "with everything installed: status $status, calls $(cat "$tools/calls"), stderr $(cat "$tools/err")"

run USER APT-OK pkg-b
[ "$status" -eq 1 ] || fail "not root and no sudo: status $status"
[ "$(wc -l <"$tools/err")" -eq 1 ] || fail "not root and no sudo: not one line: $(cat "$tools/err")"
[ "$(cat "$tools/err")" = "ensure-packages: cannot install pkg-a: not root and no sudo; as root, run: apt-get install --no-install-recommends pkg-a" ] ||
  fail "not root and no sudo: $(cat "$tools/err")"
[ ! -s "$tools/calls" ] || fail "not root and no sudo: apt-get was called"

run ROOT APT-FAILS
[ "$status" -eq 1 ] || fail "apt-get failing: status $status"
[ "$(last_line)" = "ensure-packages: could not install pkg-a pkg-b (apt-get failed, see above); run: apt-get install --no-install-recommends pkg-a pkg-b" ] ||
  fail "apt-get failing: $(cat "$tools/err")"

run SUDO-USER APT-FAILS
[ "$status" -eq 1 ] || fail "apt-get failing under sudo: status $status"
[ "$(last_line)" = "ensure-packages: could not install pkg-a pkg-b (apt-get failed, see above); run: sudo apt-get install --no-install-recommends pkg-a pkg-b" ] ||
  fail "apt-get failing under sudo: $(cat "$tools/err")"

run SUDO-USER APT-OK
[ "$status" -eq 0 ] || fail "installing under sudo: status $status; $(cat "$tools/err")"
grep -q '^sudo$' "$tools/calls" || fail "installing as a user did not go through sudo"
grep -q 'DPkg::Lock::Timeout=[1-9].* install .*pkg-a pkg-b$' "$tools/calls" ||
  fail "apt-get install does not wait for the lock: $(cat "$tools/calls")"
grep -q 'DPkg::Lock::Timeout=[1-9].* update' "$tools/calls" ||
  fail "apt-get update does not wait for the lock: $(cat "$tools/calls")"

echo "ensure-packages test: nothing to do, no sudo, apt-get failing, installing and waiting for the lock all behave"
