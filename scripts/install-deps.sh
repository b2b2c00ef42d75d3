#!/bin/sh
# Installs the Debian 12 packages Tarnwick needs: with no argument what
# building and running the programs needs (scripts/packages/run.txt), with
# --tests also what the test suite adds (scripts/packages/test.txt) and the
# de_DE.UTF-8 locale the conversion and window tests run under.
# When everything is there it changes nothing and needs no root; otherwise it
# runs apt-get as root, through sudo when started by another user.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

lists="$here/packages/run.txt"
want_locale=no
case "${1:-}" in
    "") ;;
    --tests)
        lists="$lists $here/packages/test.txt"
        want_locale=yes
        ;;
    *)
        echo "usage: $0 [--tests]" >&2
        exit 2
        ;;
esac

# shellcheck disable=SC2086 # the lists are plain words
packages=$(sed 's/#.*//' $lists | tr -s ' \t\n' '\n' | sed '/^$/d')
installed=$(dpkg-query -W -f='${db:Status-Abbrev} ${Package}\n' $packages 2>/dev/null |
    sed -n 's/^ii  *//p')
missing=$(printf '%s\n' "$packages" | grep -vxF -e "$installed" || true)
[ -n "$installed" ] || missing=$packages
missing=$(echo $missing)
need_locale=no
if [ "$want_locale" = yes ] && ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
    need_locale=yes
fi

if [ -z "$missing" ] && [ "$need_locale" = no ]; then
    exit 0
fi

if [ "$(id -u)" -ne 0 ]; then
    if command -v sudo >/dev/null 2>&1 && sudo "$0" "$@"; then
        exit 0
    fi
    todo="apt-get update && apt-get install --no-install-recommends $missing"
    [ -n "$missing" ] || todo=
    [ "$need_locale" = no ] || todo="${todo:+$todo, then }$0 $*"
    echo "install-deps.sh: missing:${missing:+ $missing}$([ "$need_locale" = no ] || echo ' the de_DE.UTF-8 locale')" >&2
    echo "install-deps.sh: as root, run: $todo" >&2
    exit 1
fi

# Disables and stops services that a package just installed enabled.
leave_stopped() {
    for service in "$@"; do
        [ -e "/etc/init.d/$service" ] || [ -e "/lib/systemd/system/$service.service" ] || continue
        if [ -d /run/systemd/system ]; then
            systemctl disable --now "$service" >/dev/null 2>&1 || true
        else
            "/etc/init.d/$service" stop >/dev/null 2>&1 || true
            update-rc.d "$service" disable >/dev/null 2>&1 || true
            rm -f /etc/systemd/system/*.wants/"$service.service"
        fi
    done
}

# apt-get update takes the lock of the package lists without waiting for it,
# whatever DPkg::Lock::Timeout says: try again while another program holds it.
update_lists() {
    log=$(mktemp)
    waited=0
    while :; do
        { $apt update 2>&1; echo "status $?"; } | tee "$log" | grep -v '^status '
        if grep -qx 'status 0' "$log"; then
            break
        fi
        if ! grep -q 'Could not get lock' "$log" || [ "$waited" -ge 900 ]; then
            rm -f "$log"
            return 1
        fi
        [ "$waited" -gt 0 ] || echo "install-deps.sh: waiting for another program's package lock" >&2
        sleep 5
        waited=$((waited + 5))
    done
    rm -f "$log"
}

export DEBIAN_FRONTEND=noninteractive
# Another program may be installing: wait for its lock rather than fail.
apt="apt-get -o DPkg::Lock::Timeout=900 -o Acquire::Retries=3"
if [ -n "$missing" ]; then
    echo "install-deps.sh: installing$(printf ' %s' $missing)"
    # Services a package would start (munge, the Slurm daemons) stay stopped,
    # and those installed here are left disabled: the Slurm test starts its own.
    policy=/usr/sbin/policy-rc.d
    made_policy=no
    if [ ! -e "$policy" ]; then
        printf '#!/bin/sh\nexit 101\n' > "$policy"
        chmod 755 "$policy"
        made_policy=yes
    fi
    trap '[ "$made_policy" = no ] || rm -f "$policy"' EXIT
    update_lists
    # shellcheck disable=SC2086
    $apt install -y --no-install-recommends $missing
    case " $missing " in
        *" munge "* | *" slurm-wlm "*) leave_stopped munge slurmctld slurmd ;;
    esac
fi

if [ "$need_locale" = yes ]; then
    sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen
fi
