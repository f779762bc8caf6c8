#!/bin/bash
# Draws the program's artwork into resources/: the tray icons (a cone standing
# in a ring, a small ball beside it) in the colours of each state, 32x32 and
# 16x16 in 32-bit colour, and the window bitmaps as 8-bit run-length coded
# BMP files (their grounds are gradients of one colour per row, so 256
# colours without dithering look the same and code small). The
# emblem is drawn large and scaled down for smooth edges.
set -eu
cd "$(dirname "$0")/.."
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

# emblem <out.png> <fill> <light> <edge> <ball> <ball edge> <striped 0/1>
emblem() {
  local out=$1 fill=$2 light=$3 edge=$4 ball=$5 balledge=$6 striped=$7
  local cone="polygon 118,18 60,204 176,204"
  local facet="polygon 118,18 60,204 112,206"
  convert -size 256x256 xc:none \
    -fill none -stroke "$edge" -strokewidth 26 -draw "ellipse 118,196 100,34 180,360" \
    -stroke "$fill" -strokewidth 14 -draw "ellipse 118,196 100,34 180,360" \
    -stroke "$edge" -strokewidth 8 -fill "$fill" -draw "$cone" \
    -stroke none -fill "$light" -draw "$facet" \
    "$tmp/body.png"
  if [ "$striped" = 1 ]; then
    # White bands across the cone and ring; the period gives two pixels per band at 16x16.
    convert -size 256x256 xc:none -fill white \
      -draw "$(for y in $(seq 0 32 255); do printf 'rectangle 0,%d 255,%d ' "$y" $((y + 15)); done)" \
      "$tmp/bands.png"
    convert "$tmp/body.png" "$tmp/bands.png" -compose atop -composite \
      -compose over -fill none -stroke "$edge" -strokewidth 8 -draw "$cone" "$tmp/body.png"
  fi
  convert "$tmp/body.png" \
    -fill none -stroke "$edge" -strokewidth 26 -draw "ellipse 118,196 100,34 0,180" \
    -stroke "$fill" -strokewidth 14 -draw "ellipse 118,196 100,34 0,180" \
    -stroke "$balledge" -strokewidth 8 -fill "$ball" -draw "circle 214,92 214,122" \
    -stroke none -fill "#ffffffa0" -draw "circle 204,82 204,92" \
    "$out"
}

icon() {
  local id=$1
  shift
  emblem "$tmp/$id.png" "$@"
  convert "$tmp/$id.png" -filter Lanczos -resize 32x32 -define png:color-type=6 "$tmp/$id-32.png"
  convert "$tmp/$id.png" -filter Lanczos -resize 16x16 -define png:color-type=6 "$tmp/$id-16.png"
  # BMP-coded entries with an alpha channel: 32-bit colour for every Windows version.
  convert "$tmp/$id-32.png" "$tmp/$id-16.png" -define icon:format=bmp "icon_$id.ico"
}

icon 124 "#2060d0" "#5a90ee" "#0c2f78" "#30b830" "#136013" 0   # enabled
icon 125 "#2060d0" "#5a90ee" "#0c2f78" "#2f6fe0" "#0c2f78" 1   # updating
icon 126 "#d02626" "#ee6060" "#701010" "#e03030" "#701010" 0   # failure flash
icon 127 "#20807a" "#50b0a8" "#0c403c" "#e8c020" "#806010" 0   # plain emblem
icon 128 "#8c8c8c" "#b4b4b4" "#4a4a4a" "#9a9a9a" "#4a4a4a" 0   # disabled, no connection

font=/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf
light=/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf

# bitmap <id> <width> <height> <extra convert arguments...>: a pale gradient
# ground (labels are drawn on it in black) plus the given drawing.
bitmap() {
  local id=$1 w=$2 h=$3
  shift 3
  convert -size "${w}x${h}" gradient:"#f4f8ff"-"#c8daf4" "$@" -alpha off +dither -colors 256 -compress RLE "BMP3:bitmap_$id.bmp"
}

# Accounts window background, 460x400 (both columns, whatever the font):
# the emblem faintly in the lower right.
bitmap 136 460 400 \( "$tmp/124.png" -resize 120x120 -channel A -evaluate multiply 0.18 +channel \) \
  -gravity southeast -geometry +6+6 -composite
# Banner, 240x60: emblem and product name.
bitmap 137 240 60 \( "$tmp/124.png" -resize 52x52 \) -gravity west -geometry +6+0 -composite \
  -font "$font" -pointsize 19 -fill "#0c2f78" -annotate +64+0 "Skyvane Client"
# Strip under the log rows, 600x60: a band with small emblems.
bitmap 138 600 60 -fill "#2060d0" -draw "rectangle 0,0 599,3" \
  \( "$tmp/124.png" -resize 40x40 \) -gravity east -geometry +10+4 -composite \
  -font "$light" -pointsize 13 -fill "#0c2f78" -gravity west -annotate +10+4 "Skyvane Client  -  Dynamic DNS"
# Splash and about picture, 480x280: the product box, its title and the maker's mark.
convert -size 480x280 gradient:"#1d4fae"-"#8fb8f0" \
  -fill "#0b2a66" -draw "polygon 60,70 200,40 200,240 60,262" \
  -fill "#f2f6fc" -draw "polygon 200,40 250,60 250,250 200,240" \
  -fill "#dce8f8" -draw "polygon 60,70 200,40 250,60 110,88" \
  \( "$tmp/124.png" -resize 120x120 \) -gravity northwest -geometry +70+100 -composite \
  -font "$font" -pointsize 13 -fill white -annotate +72+226 "Dynamic DNS" \
  -font "$font" -pointsize 40 -fill white -annotate +270+70 "Skyvane" \
  -font "$font" -pointsize 26 -fill "#e8f0ff" -annotate +272+118 "Client" \
  -font "$light" -pointsize 14 -fill "#e8f0ff" -annotate +274+160 "Dynamic DNS updater" \
  -fill "#e8c020" -draw "circle 300,242 300,252" -fill "#0b2a66" -draw "circle 300,242 300,247" \
  -font "$font" -pointsize 14 -fill "#0b2a66" -annotate +316+234 "Quillon Inc" \
  -alpha off +dither -colors 256 -compress RLE BMP3:bitmap_139.bmp
# Maker's mark, 64x64.
convert -size 64x64 xc:"#f4f8ff" -fill "#e8c020" -draw "circle 32,32 32,4" -fill "#0b2a66" -draw "circle 32,32 32,16" \
  -alpha off +dither -colors 256 -compress RLE BMP3:bitmap_140.bmp
# Properties window background, 290x405: the emblem faintly at the bottom.
bitmap 141 290 405 \( "$tmp/124.png" -resize 140x140 -channel A -evaluate multiply 0.15 +channel \) \
  -gravity southeast -geometry +4+36 -composite
