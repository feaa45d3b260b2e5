#!/bin/sh
# Runs a test program under valgrind's memcheck; exit 77 (skipped) when
# valgrind is not installed.
command -v valgrind >/dev/null 2>&1 || { echo "valgrind not installed: skipped"; exit 77; }
exec valgrind --tool=memcheck --error-exitcode=99 --leak-check=no --track-origins=no -q "$@"
