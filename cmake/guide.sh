#!/bin/sh
# Renders the Russian manual page as the user's guide for Windows, with the
# section only a Windows user needs (the oldest Windows, the command processor's
# examples, the encodings of files and pipes) after the page's notes: plain text
# on one long page, lines filled but not stretched to the margin, no
# hyphenation, no bold or underline, UTF-8 with a byte-order mark and CR LF line
# ends, which Notepad opens as it is. groff's warnings go to standard error.
#   guide.sh MANUAL_PAGE WINDOWS_SECTION GUIDE
set -eu
manual=$1 windows=$2 guide=$3
{
  printf '\357\273\277'
  {
    printf '.am1 TH\n.ad l\n..\n'
    # The Windows section comes before the last one, the references.
    sed -n '/^\.SH "СМОТРИТЕ ТАКЖЕ"/q; p' "$manual"
    cat "$windows"
    sed -n '/^\.SH "СМОТРИТЕ ТАКЖЕ"/,$p' "$manual"
  } | groff -ww -K UTF-8 -man -Tutf8 -rcR=1 -rHY=0 -rLL=78n -P-cbou | sed 's/$/\r/'
} >"$guide.part"
mv "$guide.part" "$guide"
