#!/bin/sh
# Runs a test program on a virtual X display. "xvfb-run -a" can pick a display number whose
# previous server is still going away; only a start that could not open its display is
# retried, on a new server.
attempt=1
while [ $attempt -le 3 ]; do
  out=$(xvfb-run -a -s "-screen 0 800x600x24" "$@" 2>&1)
  rc=$?
  printf '%s\n' "$out"
  case "$out" in
    *"Can't open display"*) attempt=$((attempt + 1)); sleep 1 ;;
    *) exit $rc ;;
  esac
done
exit 1
