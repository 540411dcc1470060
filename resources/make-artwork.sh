#!/usr/bin/env bash
# Draws every picture of the program: the frame tiles of the main window, the logos, the
# button glyphs and the program icon. Needs python3, ImageMagick (convert) and rsvg-convert
# (librsvg2-bin); the results are committed, so a build never runs this.
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
img=$here/images
icons=$here/icons/hicolor
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$img" "$icons/scalable/apps"

# ---------------------------------------------------------------------------------------------
# Frame. The whole frame is computed at the main window's designed client size (594 x 354) and
# every tile is cut from the rectangle its control covers, then shrunk to the tile size, so
# stretching it back puts each pixel where it was drawn and neighbouring tiles join. Bands
# vary only across their height and strips only across their width, so they stretch cleanly.
python3 - "$work/frame.ppm" <<'EOF'
import random, sys
W, H = 594, 354
TOP, BOT = 43, 46
BASE = (56, 66, 97)          # slate blue at the inner edges, dark enough for white captions
TINT = (0.84, 0.91, 1.0)     # lighter shades lean blue
rnd = random.Random(7)
rownoise = [rnd.uniform(-1, 1) for _ in range(H)]

def pt(y):                   # top band: bright rim, soft sheen, fading to the base colour
    if y == 0: return 0.30
    if y == 1: return 0.19
    t = (y - 2) / (TOP - 3)
    return 0.15 * (1 - t) ** 1.5

def pb(y):                   # bottom band: darkening towards a shadowed rim
    d = BOT - 1 - y
    if d == 0: return -0.20
    if d == 1: return -0.11
    return -0.07 * (y / (BOT - 3)) ** 1.3

def pl(x):                   # left rim highlight
    if x == 0: return 0.17
    if x == 1: return 0.08
    return 0.05 * max(0.0, 1 - x / 16)

def pr(d):                   # right rim shadow; d counts from the right edge
    if d == 0: return -0.20
    if d == 1: return -0.10
    return -0.05 * max(0.0, 1 - d / 40)

def value(x, y):
    v = pl(x) + pr(W - 1 - x)
    if y < TOP:              # brushed rows, fading out where the band meets the side strips
        v += pt(y) + 0.02 * rownoise[y] * (1 - y / (TOP - 1))
    elif y >= H - BOT:
        yy = y - (H - BOT)
        v += pb(yy) + 0.02 * rownoise[y] * (yy / (BOT - 1))
    return v

def colour(v):
    return bytes(max(0, min(255, round(c + v * 255 * k))) for c, k in zip(BASE, TINT))

with open(sys.argv[1], 'wb') as f:
    f.write(b'P6 %d %d 255\n' % (W, H))
    for y in range(H):
        f.write(b''.join(colour(value(x, y)) for x in range(W)))
EOF
convert "$work/frame.ppm" "$work/frame.png"

# tile NAME WxH+X+Y TILESIZE: cuts a control's rectangle out of the frame.
tile() {
    convert "$work/frame.png" -crop "$2" +repage -filter Triangle -resize "$3!" \
        -quality 95 -sampling-factor 1x1 -strip "$img/$1"
}
tile ImgTopLeft.jpg 20x43+0+0 33x33
tile ImgTop.jpg 4x43+200+0 4x33
tile ImgTopRight.jpg 79x24+515+43 33x33
tile ImgRight.jpg 79x4+515+150 33x4
tile ImgLeft.jpg 21x4+0+150 33x4
tile ImgBotLeft.jpg 20x46+0+308 33x33
tile ImgBot.jpg 4x46+200+308 4x33
tile ImgBotRight.jpg 77x46+517+308 33x33

# Image1 ends the button area left of the logo with an engraved divider.
convert "$work/frame.png" -crop 24x43+490+0 +repage \
    -fill 'rgba(20,26,44,0.55)' -draw 'rectangle 11,7 11,35' \
    -fill 'rgba(255,255,255,0.22)' -draw 'rectangle 12,7 12,35' \
    -filter Triangle -resize '33x33!' -quality 95 -sampling-factor 1x1 -strip "$img/Image1.jpg"

# ---------------------------------------------------------------------------------------------
# Vector pictures, rendered by rsvg-convert.
svg() { # svg NAME W H OUT: renders $work/NAME.svg at W x H
    rsvg-convert -w "$2" -h "$3" "$work/$1.svg" -o "$4"
}

# The emblem: a page holding three joined parts.
emblem() { # emblem STROKE: the page outline width, thicker for the small sizes
    cat <<EOF
  <path d="M 52 14 L 160 14 L 220 74 L 220 238 Q 220 246 212 246 L 52 246 Q 44 246 44 238 L 44 22 Q 44 14 52 14 Z"
        fill="#2e3650" fill-opacity="0.3" transform="translate(6,6)"/>
  <path d="M 52 14 L 160 14 L 220 74 L 220 238 Q 220 246 212 246 L 52 246 Q 44 246 44 238 L 44 22 Q 44 14 52 14 Z"
        fill="url(#page)" stroke="#3a4462" stroke-width="$1" stroke-linejoin="round"/>
  <path d="M 160 14 L 160 66 Q 160 74 168 74 L 220 74 Z" fill="url(#fold)" stroke="#3a4462"
        stroke-width="$1" stroke-linejoin="round"/>
  <rect x="72" y="96" width="120" height="36" rx="6" fill="url(#blue)"/>
  <rect x="72" y="139" width="120" height="36" rx="6" fill="url(#amber)"/>
  <rect x="72" y="182" width="120" height="36" rx="6" fill="url(#green)"/>
EOF
}
defs() {
    cat <<'EOF'
  <defs>
    <linearGradient id="page" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#ffffff"/><stop offset="1" stop-color="#dde3ef"/>
    </linearGradient>
    <linearGradient id="fold" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#c9d0e0"/><stop offset="1" stop-color="#8d97b1"/>
    </linearGradient>
    <linearGradient id="blue" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#6d8fdc"/><stop offset="1" stop-color="#3657a6"/>
    </linearGradient>
    <linearGradient id="amber" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#ffc46a"/><stop offset="1" stop-color="#e38a1c"/>
    </linearGradient>
    <linearGradient id="green" x1="0" y1="0" x2="0" y2="1">
      <stop offset="0" stop-color="#66c9a2"/><stop offset="1" stop-color="#2b8c69"/>
    </linearGradient>
  </defs>
EOF
}
{
    echo '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">'
    defs
    emblem 8
    echo '</svg>'
} >"$icons/scalable/apps/didezo.svg"
{
    echo '<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">'
    defs
    emblem 16
    echo '</svg>'
} >"$work/didezo-small.svg"

for n in 16 22 24 32 48 64 128 256; do
    mkdir -p "$icons/${n}x${n}/apps"
    src=$icons/scalable/apps/didezo.svg
    [ "$n" -le 32 ] && src=$work/didezo-small.svg
    rsvg-convert -w "$n" -h "$n" "$src" -o "$icons/${n}x${n}/apps/didezo.png"
done
cp "$icons/32x32/apps/didezo.png" "$img/Didezo.png"

# Main window logo on the top band's own background (80 x 47, the band shows the top 43 rows).
cat >"$work/logo.svg" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="80" height="47" viewBox="0 0 80 47">
  <text x="40" y="13" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold"
        font-size="7.5" letter-spacing="1.6" fill="#c4d2f0">CORVANE</text>
  <text x="41" y="31" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold"
        font-size="17" fill="#000000" fill-opacity="0.5">Didezo</text>
  <text x="40" y="30" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold"
        font-size="17" fill="#ffffff">Didezo</text>
  <rect x="22" y="34.5" width="36" height="2" rx="1" fill="#f0a43a"/>
</svg>
EOF
svg logo 80 47 "$work/logo-text.png"
convert "$work/frame.png" -crop 80x47+514+0 +repage "$work/logo-text.png" -composite -strip "$img/Logo.png"

# About window logo on white: the emblem beside the maker's word mark.
{
    echo '<svg xmlns="http://www.w3.org/2000/svg" width="160" height="106" viewBox="0 0 160 106">'
    echo '<rect width="160" height="106" fill="#ffffff"/>'
    echo '<g transform="translate(-7,13) scale(0.3)">'
    defs
    emblem 9
    echo '</g>'
    cat <<'EOF'
  <text x="112" y="52" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold"
        font-size="17" fill="#3a4462">Corvane</text>
  <rect x="72" y="58" width="80" height="2.5" rx="1.2" fill="#f0a43a"/>
  <text x="112" y="72" text-anchor="middle" font-family="DejaVu Sans" font-weight="bold"
        font-size="7.5" letter-spacing="1.8" fill="#8790a8">SOFTWARE</text>
</svg>
EOF
} >"$work/aboutlogo.svg"
svg aboutlogo 160 106 "$work/aboutlogo.png"
convert "$work/aboutlogo.png" -background white -flatten -strip "$img/AboutLogo.png"

# ---------------------------------------------------------------------------------------------
# Button glyphs, drawn at their pixel size on transparency.
page() { # page X Y W H: a small sheet with a folded corner
    local x=$1 y=$2 w=$3 h=$4 f=$(( $3 / 3 ))
    echo "<path d=\"M $x.5 $y.5 h $((w - f)) l $f $f v $((h - f)) h -$w Z\" fill=\"#ffffff\" stroke=\"#2c3550\"/>"
    echo "<path d=\"M $((x + w - f)).5 $y.5 v $f h $f\" fill=\"#c9d0e0\" stroke=\"#2c3550\"/>"
}
{
    echo '<svg xmlns="http://www.w3.org/2000/svg" width="19" height="17" viewBox="0 0 19 17">'
    page 1 0 10 13
    echo '<circle cx="13" cy="11" r="5.5" fill="#2f9e5b" stroke="#135c31"/>'
    echo '<path d="M 13 8 v 6 M 10 11 h 6" stroke="#ffffff" stroke-width="1.8"/>'
    echo '</svg>'
} >"$work/add.svg"
svg add 19 17 "$img/GlyphAdd.png"
{
    echo '<svg xmlns="http://www.w3.org/2000/svg" width="20" height="19" viewBox="0 0 20 19">'
    page 1 1 10 13
    echo '<circle cx="14" cy="12.5" r="5.5" fill="#d8443a" stroke="#7d1d16"/>'
    echo '<path d="M 11.8 10.3 l 4.4 4.4 M 16.2 10.3 l -4.4 4.4" stroke="#ffffff" stroke-width="1.7"/>'
    echo '</svg>'
} >"$work/clear.svg"
svg clear 20 19 "$img/GlyphClear.png"
cat >"$work/browse.svg" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="20" height="19" viewBox="0 0 20 19">
  <path d="M 1.5 3.5 h 6 l 2 2 h 8 v 11 h -16 Z" fill="#d9962e" stroke="#6e4a10"/>
  <path d="M 4.5 8.5 h 15 l -2.5 8 h -15.5 Z" fill="#ffd27a" stroke="#6e4a10" stroke-linejoin="round"/>
</svg>
EOF
svg browse 20 19 "$img/GlyphBrowse.png"
cat >"$work/stop.svg" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="20" height="20" viewBox="0 0 20 20">
  <path d="M 6.5 1 h 7 l 5.5 5.5 v 7 l -5.5 5.5 h -7 l -5.5 -5.5 v -7 Z" fill="#d33b31" stroke="#ffffff"
        stroke-width="1.3"/>
  <rect x="6.5" y="6.5" width="7" height="7" rx="0.8" fill="#ffffff"/>
</svg>
EOF
svg stop 20 20 "$img/GlyphStop.png"
cat >"$work/merge.svg" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="50" height="17" viewBox="0 0 50 17">
  <rect x="1.5" y="1.5" width="11" height="6" rx="1" fill="#5b7fd0" stroke="#ffffff"/>
  <rect x="1.5" y="9.5" width="11" height="6" rx="1" fill="#f3a23c" stroke="#ffffff"/>
  <path d="M 16 8.5 h 10" stroke="#ffffff" stroke-width="2"/>
  <path d="M 25 4.5 l 5 4 l -5 4 Z" fill="#ffffff"/>
  <path d="M 33.5 1.5 h 10 l 4 4 v 10 h -14 Z" fill="#ffffff" stroke="#2c3550"/>
  <rect x="36" y="6" width="9" height="3.5" fill="#5b7fd0"/>
  <rect x="36" y="10.5" width="9" height="3.5" fill="#f3a23c"/>
</svg>
EOF
svg merge 50 17 "$img/GlyphMerge.png"

# Small emblem in the margin right of the list's title bar, on the bar's colour.
cat >"$work/spare.svg" <<'EOF'
<svg xmlns="http://www.w3.org/2000/svg" width="27" height="23" viewBox="0 0 27 23">
  <rect width="27" height="23" fill="#9a9eaf"/>
  <rect x="5" y="5" width="12" height="3.5" rx="1" fill="#4d6bb5"/>
  <rect x="5" y="9.75" width="12" height="3.5" rx="1" fill="#e79a34"/>
  <rect x="5" y="14.5" width="12" height="3.5" rx="1" fill="#36957a"/>
</svg>
EOF
svg spare 27 23 "$work/spare.png"
convert "$work/spare.png" -background '#9a9eaf' -flatten -filter Triangle -resize '33x33!' \
    -quality 95 -sampling-factor 1x1 -strip "$img/ImgBotSpare2.jpg"

# A mock-up of the framed window, to judge the joins: MOCKUP=path ./make-artwork.sh
if [ -n "${MOCKUP:-}" ]; then
    m=$work/m
    mkdir -p "$m"
    s() { convert "$img/$1" -filter Triangle -resize "$2!" "$m/$1.png"; }
    s ImgTopLeft.jpg 20x43; s ImgTop.jpg 470x43; s Image1.jpg 24x43; s ImgTopRight.jpg 79x24
    s ImgRight.jpg 79x241; s ImgLeft.jpg 21x265; s ImgBotLeft.jpg 20x46; s ImgBot.jpg 497x46
    s ImgBotRight.jpg 77x46; s ImgBotSpare2.jpg 27x23
    convert -size 594x354 xc:'#d4d0c8' \
        "$m/ImgTopLeft.jpg.png" -geometry +0+0 -composite "$m/ImgTop.jpg.png" -geometry +20+0 -composite \
        "$m/Image1.jpg.png" -geometry +490+0 -composite \
        \( "$img/Logo.png" -crop 80x43+0+0 \) -geometry +514+0 -composite \
        "$m/ImgTopRight.jpg.png" -geometry +515+43 -composite "$m/ImgRight.jpg.png" -geometry +515+67 -composite \
        "$m/ImgLeft.jpg.png" -geometry +0+43 -composite \
        "$m/ImgBotLeft.jpg.png" -geometry +0+308 -composite "$m/ImgBot.jpg.png" -geometry +20+308 -composite \
        "$m/ImgBotRight.jpg.png" -geometry +517+308 -composite \
        -fill '#9a9eaf' -draw 'rectangle 21,43 514,62' -draw 'rectangle 492,43 514,307' \
        -draw 'rectangle 21,258 514,307' -fill white -draw 'rectangle 21,63 491,257' \
        \( "$m/ImgBotSpare2.jpg.png" -crop 22x23+0+0 \) -geometry +493+43 -composite \
        -font DejaVu-Sans-Bold -pointsize 9 -fill white -annotate +23+57 '  Source files' \
        -annotate +22+271 'Destination File:' \
        "$img/GlyphAdd.png" -geometry +28+8 -composite -annotate +52+21 'Add' \
        "$img/GlyphClear.png" -geometry +128+7 -composite -annotate +152+21 'Clear' \
        "$img/GlyphMerge.png" -geometry +30+326 -composite -annotate +84+339 'Merge' \
        "$img/GlyphStop.png" -geometry +508+324 -composite -annotate +532+339 'Stop' \
        -fill '#e8e8e8' -draw 'rectangle 165,324 473,346' \
        -fill '#d4d0c8' -draw 'rectangle 24,279 150,303' "$img/GlyphBrowse.png" -geometry +30+282 -composite \
        -fill black -annotate +56+295 'Browse' -fill yellow -annotate +166+283 'Not selected' \
        "$MOCKUP"
fi
