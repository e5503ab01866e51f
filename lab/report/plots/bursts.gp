# Frame success, frame loss and goodput against the mean burst length of burst channels, one
# series per module, depth and frame length.
#
# kisslab sweep writes a header <stem>-bursts.gp that sets what varies and loads this file:
#   csv, svg, png, title, caption      the sweep's CSV, the pictures, their texts
#   xmin, xmax                         the x axis
#   series_title, series_module, series_depth, series_length (arrays, one per series)
load plots.'/common.gp'

N = |series_title|
row_of(i) = text('module') eq series_module[i] && text('depth') eq series_depth[i] && \
            text('length') eq series_length[i] && text('channel') eq 'ge' && \
            column('frames') > 0 && !has('meter_total_bits')
x_of(dummy) = column('mean_burst')
curves = 0
baselines = 0
bound_key = 0
panels = 3
height = 330 * panels + 110

if (N > 0) {
    load plots.'/rate_rows.gp'
}

do for [format in 'svg png'] {
    load plots.'/page.gp'
    set xlabel 'mean burst length (bits in the bad state)'
    set logscale x 2
    set format x '%g'
    set xrange [xmin:xmax]
    load plots.'/rate_panels.gp'
    unset multiplot
    set output
}
