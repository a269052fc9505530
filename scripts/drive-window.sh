#!/bin/sh
# SPDX-License-Identifier: GPL-3.0-or-later
# Drives the real window as an operator would, on the X server of the session it runs in
# (run it inside xvfb-run): starts the program with its arguments, prints the window's
# title, types the text into the input box (nothing when it is empty), clicks the
# screenshot button by its place in the window and waits for the PNG in the folder.
# Usage: drive-window.sh PROGRAM SCREENSHOT_FOLDER TEXT [ARGUMENT...]
set -e
program=$1 shots=$2 typed=$3
shift 3
"$program" "$@" & app=$!
trap 'kill $app 2>/dev/null || true' EXIT
wid=$(timeout 30 xdotool search --sync --onlyvisible --name "ORVANTE CW Telemetry Decoder" |
      head -n 1)
[ -n "$wid" ] || { echo "the window did not appear"; exit 1; }
sleep 0.5
echo "title: $(xdotool getwindowname "$wid")"
eval "$(xdotool getwindowgeometry --shell "$wid")"
menu=$((HEIGHT - 806))                                  # the client area is 806 pixels high
if [ -n "$typed" ]; then
  xdotool mousemove --window "$wid" 100 $((menu + 20)) click 1    # into the input box
  sleep 0.3
  xdotool type --delay 10 "$typed"
  sleep 0.5
fi
xdotool mousemove --window "$wid" 24 $((menu + 784)) click 1      # the "S" button
i=0
while [ $i -lt 200 ] && ! ls "$shots"/*.png >/dev/null 2>&1; do sleep 0.1; i=$((i + 1)); done
sleep 0.5
