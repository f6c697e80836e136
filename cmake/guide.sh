#!/bin/sh
# Renders the user's guide for Windows from its own source, doc/ru/windows.1,
# with the Russian manual page's description of the computation (from its
# `.SH ОПИСАНИЕ` up to its `.SH ПАРАМЕТРЫ`, the part both hosts share) in place
# of the source's line `.\" ОПИСАНИЕ`: plain text on one long page, lines
# filled but not stretched to the margin, displays as they are written, no
# hyphenation, no bold or underline, UTF-8 with a byte-order mark and CR LF
# line ends, which Notepad opens as it is. groff's warnings go to standard error.
#   guide.sh MANUAL_PAGE WINDOWS_SOURCE GUIDE
set -eu
manual=$1 windows=$2 guide=$3
description=$(sed -n '/^\.SH ОПИСАНИЕ$/,/^\.SH ПАРАМЕТРЫ$/p' "$manual")
case $description in
  .SH\ ОПИСАНИЕ*.SH\ ПАРАМЕТРЫ) ;;
  *)
    echo "guide.sh: $manual has no .SH ОПИСАНИЕ followed by .SH ПАРАМЕТРЫ" >&2
    exit 1
    ;;
esac
if [ "$(grep -cxF '.\" ОПИСАНИЕ' "$windows")" != 1 ]; then
  echo "guide.sh: $windows has no single line .\\\" ОПИСАНИЕ for the description" >&2
  exit 1
fi
{
  printf '\357\273\277'
  {
    printf '.am1 TH\n.ad l\n..\n'
    printf '%s\n' "$description" | sed '$d' >"$guide.description"
    sed -e "/^\.\\\\\" ОПИСАНИЕ\$/{r $guide.description" -e 'd;}' "$windows"
  } | groff -ww -K UTF-8 -man-old -Tutf8 -rcR=1 -rHY=0 -rLL=78n -P-cbou | sed 's/$/\r/'
} >"$guide.part"
rm -f "$guide.description"
mv "$guide.part" "$guide"
