# Shared by the pictures: how the CSV is read, the series' colours and markers, and the page.
# The page (load plots.'/page.gp') reads: format ('svg' or 'png'), svg, png, width, height,
# panels, title and caption (an array of lines).

set datafile separator comma

array palette[10] = ['#1f77b4', '#d62728', '#2ca02c', '#ff7f0e', '#9467bd', \
                     '#8c564b', '#e377c2', '#17becf', '#7f7f7f', '#bcbd22']
# Point types that stay apart where series coincide: open and filled shapes by turns.
array markers[10] = [6, 5, 8, 7, 12, 9, 4, 13, 10, 11]
colour_of(i) = palette[(i - 1) % 10 + 1]
marker_of(i) = markers[(i - 1) % 10 + 1]
# Later series are drawn smaller, over the earlier ones, so that both show.
size_of(i) = 1.4 - 0.18 * ((i - 1) % 5)

# A field as text or number; empty where the row has none.
text(name) = strcol(name)
has(name) = strcol(name) ne ''

if (!exists('width')) width = 1000
