#!/usr/bin/env bash
# Draws the program's pictures with ImageMagick. The PNG files are committed;
# run this again only to change them.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")"
normal=white
disabled="#5a6b78"
hover="#61b4e4"

glyph() { # name character
    local name=$1 char=$2
    for mode in "" _disabled _hover; do
        local colour=$normal
        [[ $mode == _disabled ]] && colour=$disabled
        [[ $mode == _hover ]] && colour=$hover
        convert -size 32x32 xc:none -font DejaVu-Sans -pointsize 26 -fill "$colour" -gravity center \
            -annotate +0+0 "$char" "PNG32:$name$mode.png"
    done
}

drawn() { # name draw-commands (colour as %c)
    local name=$1 commands=$2
    for mode in "" _disabled _hover; do
        local colour=$normal
        [[ $mode == _disabled ]] && colour=$disabled
        [[ $mode == _hover ]] && colour=$hover
        convert -size 32x32 xc:none -stroke "$colour" -fill none -strokewidth 2 \
            -draw "${commands//%c/$colour}" "PNG32:$name$mode.png"
    done
}

glyph refresh "↻"
glyph export "⇩"
glyph home "⌂"
glyph upgrade "⇧"
glyph upload_application "☁"
glyph menu "☰"
glyph login "⇥"
glyph logout "⇤"
drawn snapshot "roundrectangle 4,10 28,26 3,3 circle 16,18 16,22 rectangle 11,6 20,10"
drawn password_reset "circle 10,16 10,21 line 15,16 28,16 line 24,16 24,21 line 28,16 28,20"
# Login and logout have no disabled picture.
rm -f login_disabled.png logout_disabled.png

convert -size 24x24 xc:none -fill "#0c1f2d" -stroke none -draw "polygon 2,3 22,3 14,12 14,21 10,19 10,12" PNG32:filter.png
for mode in "" _hover; do
    colour=$normal
    [[ $mode == _hover ]] && colour=$hover
    convert -size 32x32 xc:none -font DejaVu-Sans -pointsize 20 -fill "$colour" -gravity center \
        -annotate +0+0 "✕" "PNG32:clear$mode.png"
done

convert -size 160x40 xc:none -font Carlito-Bold -pointsize 30 -fill white -gravity center \
    -annotate +0+0 "Norvane" PNG32:norvane_logo_black.png
convert -size 200x80 xc:none -font Carlito-Bold -pointsize 40 -fill "#0c1f2d" -gravity center \
    -annotate +0+0 "Norvane" PNG32:norvane_logo.png
convert -size 64x64 xc:none -fill "#0c1f2d" -draw "roundrectangle 0,0 63,63 10,10" -font Carlito-Bold \
    -pointsize 48 -fill "#61b4e4" -gravity center -annotate +0+0 "N" PNG32:norvane_icon.png
# The activation panel's picture of a device not activated yet: a padlock.
convert -size 96x96 xc:none -stroke "#61b4e4" -strokewidth 6 -fill none -draw "arc 28,14 68,54 180,360" \
    -stroke none -fill "#0c1f2d" -draw "roundrectangle 20,40 76,86 6,6" -fill white \
    -draw "circle 48,58 48,64" -draw "rectangle 46,60 50,74" PNG32:inactive.png

# The dialogs' pictures: a spinner of eight frames, the save button and the
# picture shown when a device gave no snapshot.
frames=()
for step in 0 1 2 3 4 5 6 7; do
    start=$((step * 45))
    convert -size 24x24 xc:white -stroke "#61b4e4" -fill none -strokewidth 3 \
        -draw "arc 3,3 21,21 $start,$((start + 270))" "spinner-$step.gif"
    frames+=("spinner-$step.gif")
done
convert -delay 10 -loop 0 "${frames[@]}" spinner.gif
rm -f "${frames[@]}"
convert -size 32x32 xc:none -stroke white -fill none -strokewidth 2 \
    -draw "roundrectangle 4,4 28,28 3,3 rectangle 10,4 22,12 rectangle 9,18 23,28" PNG32:save.png
convert -size 320x240 xc:"#0c1f2d" -stroke "#5a6b78" -fill none -strokewidth 6 \
    -draw "roundrectangle 110,70 210,150 8,8 circle 160,110 160,130 line 90,180 230,50" \
    -font DejaVu-Sans -pointsize 18 -fill "#5a6b78" -stroke none -gravity south -annotate +0+20 "No image" \
    PNG32:no_image.png
