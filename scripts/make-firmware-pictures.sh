#!/usr/bin/env bash
# Draws the Firmware program's three instruction pictures into data/Images
# with ImageMagick (Debian imagemagick; not needed to build or test): the
# handheld, the PC, the leads and the charger, each
# page with the text the engineer follows.
set -euo pipefail
out=${1:-"$(dirname "$0")/../data/Images"}
W=440 H=220
font=Helvetica-Bold
text_colour='#1a2a6c'

# The handheld with its screen, keys and power button (top right) at x=$1.
handheld() {
  local x=$1
  printf '%s\n' -fill '#2b3a4a' -stroke '#10161c' -strokewidth 2 \
    -draw "roundrectangle $x,30 $((x+84)),168 14,14" \
    -fill '#9fc7a0' -draw "rectangle $((x+12)),44 $((x+72)),90" \
    -fill '#d0d4d8' -strokewidth 1 \
    -draw "circle $((x+22)),110 $((x+28)),110" -draw "circle $((x+42)),110 $((x+48)),110" \
    -draw "circle $((x+62)),110 $((x+68)),110" -draw "circle $((x+22)),132 $((x+28)),132" \
    -draw "circle $((x+42)),132 $((x+48)),132" -draw "circle $((x+62)),132 $((x+68)),132" \
    -fill '#d02020' -draw "circle $((x+72)),36 $((x+76)),36"
}

# A PC screen with its stand at x=$1.
pc() {
  local x=$1
  printf '%s\n' -fill '#d8dde3' -stroke '#10161c' -strokewidth 2 \
    -draw "rectangle $x,40 $((x+100)),110" -fill '#4a78b0' -draw "rectangle $((x+8)),48 $((x+92)),102" \
    -fill '#d8dde3' -draw "rectangle $((x+40)),110 $((x+60)),124" -draw "rectangle $((x+20)),124 $((x+80)),132"
}

# The charger: a box with its mains plug at x=$1.
charger() {
  local x=$1
  printf '%s\n' -fill '#f0f0f0' -stroke '#10161c' -strokewidth 2 \
    -draw "roundrectangle $x,60 $((x+60)),110 6,6" \
    -fill '#10161c' -draw "rectangle $((x+18)),48 $((x+24)),60" -draw "rectangle $((x+36)),48 $((x+42)),60" \
    -fill '#f5c400' -stroke '#806000' -strokewidth 1 \
    -draw "polygon $((x+32)),66 $((x+22)),88 $((x+30)),88 $((x+26)),104 $((x+40)),80 $((x+32)),80 $((x+36)),66"
}

label() {  # text, y
  printf '%s\n' -stroke none -fill "$text_colour" -font "$font" -pointsize 14 -gravity north \
    -annotate "+0+$2" "$1" -gravity northwest
}

mapfile -t p1 < <(pc 20; handheld 300
  printf '%s\n' -fill none -stroke '#202020' -strokewidth 4 -draw "bezier 120,95 200,190 250,60 300,150"
  printf '%s\n' -stroke '#d02020' -strokewidth 4 -draw "line 392,30 430,68" -draw "line 430,30 392,68"
  label "Unplug charger and Line" 2
  label "Connect PC to Handheld using the supplied serial lead" 196)
convert -size ${W}x${H} xc:'#eef2f6' "${p1[@]}" -quality 90 "$out/firmware_step1.jpg"

mapfile -t p2 < <(handheld 178
  printf '%s\n' -fill none -stroke '#f5c400' -strokewidth 4 -draw "circle 250,36 262,36"
  printf '%s\n' -stroke '#d02020' -strokewidth 4 -draw "line 330,60 268,40" -draw "line 268,40 282,52" -draw "line 268,40 284,36"
  label "Turn Handheld OFF using the power button as indicated" 196)
convert -size ${W}x${H} xc:'#eef2f6' "${p2[@]}" -quality 90 "$out/firmware_step2.jpg"

mapfile -t p3 < <(charger 40; handheld 300
  printf '%s\n' -fill none -stroke '#202020' -strokewidth 4 -draw "bezier 100,90 180,170 240,40 300,120"
  label "Connect Charger to begin Automatic Upload sequence" 196)
convert -size ${W}x${H} xc:'#eef2f6' "${p3[@]}" -quality 90 "$out/firmware_step3.jpg"
