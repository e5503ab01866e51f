# Frame success, frame loss (logarithmic) and goodput of every series, from $rows (see
# rate_rows.gp); the theory curves of `theory` beside them where there are any.
# Reads: series_title[]; theory, the file of the curves: curves 1 to `curves` of the series
# curve_series[], then `baselines` uncoded ones titled baseline_title[]; bound_key.
# Points with their intervals; the line through each series in the order of its x.
theory_elements = ''
if (curves > 0) {
    theory_elements = theory_elements . ", for [k = 1:curves] theory using " . \
        "(column('curve') == k ? column('x') : NaN):(curve(panel)) " . \
        "with lines lc rgb colour_of(curve_series[k]) dt 2 notitle"
}
if (baselines > 0) {
    theory_elements = theory_elements . ", for [k = 1:baselines] theory using " . \
        "(column('curve') == curves + k ? column('x') : NaN):(curve(panel)) " . \
        "with lines lc rgb 'black' lw 2 dt 3 title baseline_title[k]"
}
if (bound_key) {
    theory_elements = theory_elements . \
        ", NaN with lines lc rgb 'gray40' dt 2 title 'theory (RS: lower bound)'"
}
do for [panel = 1:3] {
    if (panel == 2) {
        set logscale y
        set format y '10^{%L}'
        set ylabel 'frame loss (1 - success)'
        set yrange [1e-6:1]
    } else {
        unset logscale y
        set format y '%g'
        set ylabel panel == 1 ? 'frame success (byte-exact)' : 'goodput (payload bits per channel bit)'
        set yrange [0:1.05]
    }
    curve(p) = p == 1 ? column('success') : p == 2 ? column('loss') : column('goodput')
    c = 3 * panel
    plot for [i = 1:N] $rows using ($1 == i ? $2 : NaN):(column(c)):(column(c + 1)):(column(c + 2)) \
             with yerrorbars lc rgb colour_of(i) pt marker_of(i) ps size_of(i) notitle, \
         for [i = 1:N] $rows using ($1 == i ? $2 : NaN):(column(c)) smooth unique \
             with lines lc rgb colour_of(i) notitle, \
         for [i = 1:N] keyentry with yerrorlines lc rgb colour_of(i) pt marker_of(i) ps size_of(i) \
             title series_title[i] @theory_elements
}
