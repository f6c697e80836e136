#!/bin/sh
# Renders the manual page as the user's guide for Windows: plain text on one long
# page, lines filled but not stretched to the margin, no hyphenation, no bold or
# underline, UTF-8 with a byte-order mark and CR LF line ends, which Notepad opens
# as it is. One source for both documents keeps them saying the same thing.
#   guide.sh MANUAL_PAGE GUIDE
set -eu
manual=$1 guide=$2
{
  printf '\357\273\277'
  { printf '.am1 TH\n.ad l\n..\n'; cat "$manual"; } |
    groff -K UTF-8 -man -Tutf8 -rcR=1 -rHY=0 -rLL=78n -P-cbou | sed 's/$/\r/'
} >"$guide.part"
mv "$guide.part" "$guide"
