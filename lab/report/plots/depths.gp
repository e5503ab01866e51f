# Goodput against the interleaving depth, one series per module, frame length and channel;
# circled: each series' best depth and every depth whose interval reaches it, as good within
# the measurement.
#
# kisslab sweep writes a header <stem>-depths.gp that sets what varies and loads this file:
#   csv, svg, png, title, caption      the sweep's CSV, the pictures, their texts
#   xmin, xmax, ymin, ymax             the axes
#   series_title, series_module, series_length, series_ber, series_burst (arrays, one per
#   series; an empty ber or burst matches every channel)
load plots.'/common.gp'

N = |series_title|
row_of(i) = text('module') eq series_module[i] && text('length') eq series_length[i] && \
            (series_ber[i] eq '' || text('ber') eq series_ber[i]) && \
            (series_burst[i] eq '' || text('mean_burst') eq series_burst[i]) && \
            has('depth') && column('depth') >= 1 && column('frames') > 0 && \
            !has('meter_total_bits')
set table $rows separator comma
plot for [i = 1:N] csv using (i):'depth':'goodput':'goodput_low':'goodput_high' \
         with table if (row_of(i))
unset table
array best[N]
do for [i = 1:N] {
    stats $rows using ($1 == i ? $3 : NaN) nooutput
    best[i] = STATS_max
}
panels = 1
height = 600

do for [format in 'svg png'] {
    load plots.'/page.gp'
    set xlabel 'interleaving depth (codewords)'
    set logscale x 2
    set format x '%g'
    set xrange [xmin:xmax]
    set ylabel 'goodput (payload bits per channel bit)'
    set yrange [ymin:ymax]
    plot for [i = 1:N] $rows using ($1 == i ? $2 : NaN):3:4:5 \
             with yerrorbars lc rgb colour_of(i) pt marker_of(i) ps 0.8 notitle, \
         for [i = 1:N] $rows using ($1 == i ? $2 : NaN):3 smooth unique \
             with lines lc rgb colour_of(i) notitle, \
         for [i = 1:N] keyentry with yerrorlines lc rgb colour_of(i) pt marker_of(i) ps 0.8 \
             title series_title[i], \
         for [i = 1:N] $rows using ($1 == i && $5 >= best[i] ? $2 : NaN):3 \
             with points lc rgb colour_of(i) pt 6 ps 2.5 notitle, \
         keyentry with points lc rgb 'black' pt 6 ps 2.5 title 'best depth, or as good'
    unset multiplot
    set output
}
