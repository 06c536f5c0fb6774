#!/bin/sh
# A plug-in for the tests. It keeps the exchange file it was given as
# received.txt beside itself and, when answer.txt lies there, answers with it.
cd "$(dirname "$0")" || exit 1
cp "$1" received.txt
if [ -f answer.txt ]; then
  cat answer.txt > "$1"
fi
