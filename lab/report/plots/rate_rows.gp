# The rows of every series as $rows: series, x, success with its interval, loss with its
# interval, goodput with its interval; each series' rows together, for the rows for which
# row_of(i) holds.
set table $rows separator comma
plot for [i = 1:N] csv using (i):(x_of(0)):'intact_rate':'intact_low':'intact_high': \
         (1 - column('intact_rate')):(1 - column('intact_high')):(1 - column('intact_low')): \
         'goodput':'goodput_low':'goodput_high' with table if (row_of(i))
unset table
