#!/bin/sh
# Installs what building and testing Tarnwick needs on Debian 12, and the
# de_DE.UTF-8 locale the conversion and window tests run under. Runs apt-get
# as root, through sudo when started by another user.
set -eu

if [ "$(id -u)" -ne 0 ]; then
    exec sudo "$0" "$@"
fi

export DEBIAN_FRONTEND=noninteractive
apt-get update
apt-get install -y --no-install-recommends \
    cmake make g++ \
    clang libclang-rt-14-dev clang-format \
    qt6-base-dev qt6-charts-dev qt6-svg-dev libqt6opengl6-dev \
    libgtest-dev libgmock-dev libbenchmark-dev \
    xvfb xauth \
    locales \
    poppler-utils libcups2-dev \
    python3 desktop-file-utils dpkg-dev \
    fonts-dejavu-core fonts-dejavu-extra \
    help2man lintian appstream \
    python3-numpy python3-pandas gnuplot-nox \
    libcli11-dev nlohmann-json3-dev parallel \
    libqcustomplot-dev \
    pybind11-dev python3-dev python3-xarray python3-netcdf4 python3-pytest python3-dask \
    python3-matplotlib python3-tqdm python3-yaml libnetcdf-dev cdo nco \
    slurm-wlm munge \
    debhelper dh-python devscripts licensecheck qt6-translations-l10n build-essential

if ! locale -a | grep -qi '^de_DE\.utf-\?8$'; then
    sed -i 's/^# *\(de_DE\.UTF-8 UTF-8\)/\1/' /etc/locale.gen
    grep -q '^de_DE\.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen
fi
