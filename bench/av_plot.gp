# A/V offset and picture intervals over the 1080p playback.
# gnuplot -e "data='...'; out='....svg'; implied=MS; frame=MS; heading='...'" av_plot.gp
# data columns: time (s), audio - video clock (ms), picture interval (ms)
set terminal svg size 1000,700 dynamic background rgb 'white'
set output out
set multiplot layout 2,1 title heading
set grid
set key top left
set xlabel "time since OpenFile (s)"
set ylabel "audio clock - video clock (ms)"
plot data using 1:2 with linespoints lc rgb '#1f77b4' pt 7 ps 0.25 lw 0.5 title "offset at each picture", \
     implied with lines lc rgb '#d62728' dt 2 lw 2 title sprintf("sound waiting in the output buffer (%.1f ms)", implied)
set ylabel "interval since the previous picture (ms)"
plot data using 1:3 with linespoints lc rgb '#2ca02c' pt 7 ps 0.25 lw 0.5 title "picture interval", \
     frame with lines lc rgb '#d62728' dt 2 lw 2 title sprintf("frame interval (%.1f ms)", frame)
unset multiplot
