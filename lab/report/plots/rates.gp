# Frame success, frame loss and goodput against the channel's bit error probability, or against
# Eb/N0 when every point is on the AWGN channel: measured points with their intervals beside
# the theory curves and the uncoded baseline; below them the meter's ratio against p.
#
# kisslab sweep writes a header <stem>.gp that sets what varies and loads this file:
#   csv, svg, png, title, caption      the sweep's CSV, the pictures, their texts
#   ebn0_axis, xmin, xmax              the x axis
#   series_title, series_module, series_depth, series_length (arrays, one per series)
#   theory, curves, curve_series, baselines, baseline_title, bound_key   the theory curves
#   meters, meter_xmin, meter_xmax, meter_ymin, meter_ymax     the meter panel (meters = 0: none)
load plots.'/common.gp'

N = exists('series_title') ? |series_title| : 0
row_of(i) = text('module') eq series_module[i] && text('depth') eq series_depth[i] && \
            text('length') eq series_length[i] && text('channel') ne 'ge' && \
            column('frames') > 0 && column('ber') > 0 && !has('meter_total_bits')
x_of(dummy) = ebn0_axis ? column('ebn0_db') : column('ber')
meter_row(dummy) = text('channel') ne 'ge' && column('frames') > 0 && column('ber') > 0 && \
                   has('meter_ber')
panels = (N > 0 ? 3 : 0) + (meters ? 1 : 0)
height = 330 * panels + 110

if (N > 0) {
    load plots.'/rate_rows.gp'
}

do for [format in 'svg png'] {
    load plots.'/page.gp'
    if (ebn0_axis) {
        set xlabel 'E_b/N_0 (dB)'
        unset logscale x
    } else {
        set xlabel 'channel bit error probability p'
        set logscale x
        set format x '10^{%L}'
    }
    set xrange [xmin:xmax]
    if (N > 0) {
        load plots.'/rate_panels.gp'
    }
    if (meters) {
        set xlabel 'channel bit error probability p'
        set logscale x
        set format x '10^{%L}'
        set xrange [meter_xmin:meter_xmax]
        set ylabel 'bit error ratio measured by the meter'
        set logscale y
        set format y '10^{%L}'
        set yrange [meter_ymin:meter_ymax]
        plot csv using (meter_row(0) ? column('ber') : NaN):'meter_ber' \
                 with points lc rgb 'dark-red' pt 5 title 'meter', \
             x with lines lc rgb 'black' dt 3 title 'channel p'
    }
    unset multiplot
    set output
}
