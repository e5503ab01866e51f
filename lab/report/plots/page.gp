# One page of the picture in `format`: terminal, output, the caption (an array of lines) below
# the panels and a multiplot of `panels` panels one above the other, the keys on the right.
reset
set datafile separator comma
if (format eq 'svg') {
    set terminal svg size width, height dynamic enhanced font 'Sans,12' background rgb 'white'
    set output svg
} else {
    set terminal pngcairo size width, height enhanced font 'Sans,10' background rgb 'white'
    set output png
}
page_lines = exists('caption') ? |caption| : 0
page_caption = page_lines > 0 ? caption[1] : ''
do for [k = 2:page_lines] {
    page_caption = page_caption . "\n" . caption[k]
}
set label 99 page_caption at screen 0.01, screen (15.0 * page_lines + 2) / height font ',9'
set grid
set key outside right top
set multiplot layout panels, 1 title title \
    margins 0.08, 0.76, (15.0 * page_lines + 75) / height, 1 - 40.0 / height \
    spacing 0.08, 65.0 / height
