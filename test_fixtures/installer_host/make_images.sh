#!/usr/bin/env bash
# Draws the test host's images with ImageMagick into resources/ (the results
# are committed; run again after changing a drawing):
#   banner.jpg   JPG 139: the window's banner
#   logo.png     PNG 140: the product mark, soft edges over a clear ground
#   welcome.png  PNG 141: half-transparent discs for the welcome page
#   installer_host.ico: the window icons (16 and 32 pixels)
set -euo pipefail
out="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)/resources"

convert -size 480x90 gradient:'#16325c'-'#2a8c9a' -rotate 90 -resize 480x90! \
  -fill '#ffffff22' -draw 'circle 400,45 470,45' \
  -fill '#ffffff18' -draw 'circle 330,80 380,80' \
  -strip -quality 85 "$out/banner.jpg"

convert -size 64x64 xc:none \
  -fill '#f2a541' -draw 'circle 32,32 32,4' \
  -fill '#16325c' -draw 'circle 32,32 32,16' \
  -fill '#f2a541' -draw 'rectangle 26,18 38,46' \
  -channel A -blur 0x0.8 +channel \
  -strip PNG32:"$out/logo.png"

convert -size 120x120 xc:none \
  -fill '#f2a54199' -draw 'circle 45,45 45,8' \
  -fill '#2a8c9a99' -draw 'circle 75,55 75,18' \
  -fill '#16325c99' -draw 'circle 55,80 55,43' \
  -strip PNG32:"$out/welcome.png"

convert -size 32x32 xc:none \
  -fill '#f2a541' -draw 'circle 16,16 16,1' \
  -fill '#16325c' -draw 'circle 16,16 16,8' \
  \( +clone -resize 16x16 \) "$out/installer_host.ico"
