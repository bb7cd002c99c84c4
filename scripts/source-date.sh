#!/usr/bin/env bash
# Prints the time stamp that the package and the bench image carry in every
# file they hold (SOURCE_DATE_EPOCH), so that two builds of one commit are the
# same bytes: the environment's SOURCE_DATE_EPOCH when set, else the time of
# the last commit, else (a tree without git) the date of the newest changelog
# entry.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
if [ -n "${SOURCE_DATE_EPOCH:-}" ]; then
  echo "$SOURCE_DATE_EPOCH"
elif git -C "$top" rev-parse --git-dir >/dev/null 2>&1; then
  git -C "$top" log -1 --format=%ct
else
  date -d "$(sed -n 's/^ -- .*>  //p' "$top/docs/changelog" | head -n 1)" +%s
fi
