@rem project=golden
@set tempo=120
@set samples=44100
@set oto=C:\voice
@set tool=C:\tools\tapejoin
@set resamp=C:\tools\resampler
@set output=C:\songs\golden.wav
@set helper=golden_helper.bat
@set cachedir=C:\songs\golden.cache
@set flag="e"
@set env=
@set stp=0

@del "%output%"
@if exist "%output%.whd" del "%output%.whd"
@if exist "%output%.dat" del "%output%.dat"
@mkdir "%cachedir%"

"%tool%" "%output%" "%oto%\R.wav" 0 240@120.00-40.0 0 0
@set params=100 100 
@set flag="g-5/E/e"
@set env=0 5 35 0 100 100 0 20
@set vel=100
@set temp="%cachedir%\1_a_C4_550.wav"
call %helper% "%oto%\a.wav" C4 480@120.00+20.0 60 10.0 550 50.0 -200.0 1
@set params=80 50 
@set tempo=140
@set env=0 5 35 0 100 100 0 30
@set vel=100
@set temp="%cachedir%\2_i_C4_300.wav"
@set myopt=1
call %helper% "%oto%\i.wav" C4 240@140.00+30.0 70 20.0 300 40.0 30.0 2
@set myopt=
@set params=100 100 !140 AFAKAU
@set flag="/e"
@set env=0 5 35 0 100 100 0 40
@set vel=100
@set temp="%cachedir%\3_u_C4_350.wav"
@set expression=AAAKAU#2#
call %helper% "%oto%\u.wav" C4 240@140.00+80.0 80 5.0 350 30.0 100.0 3
@set expression=
@set tempo=100
"%tool%" "%output%" "%oto%\R.wav" 0 120@100.00-28.284 0 0
@set params=100 100 
@set flag="g-5/E/e"
@set env=0 5 35 0 100 100 0 14.14214
@set stp=14.14214
@set vel=150
@set temp="%cachedir%\5_a_C4_650.wav"
@set myopt=2
call %helper% "%oto%\a.wav" C4 480@100.00+2.426 42.42641 10.0 650 50.0 -200.0 5
@set myopt=
@set params=100 100 
@set flag="/e"
@set env=0 5 35 0 100 100 0 30
@set stp=0
@set vel=100
@set temp="%cachedir%\6_i_C4_250.wav"
call %helper% "%oto%\i.wav" C4 120@100.00+70.0 70 20.0 250 40.0 30.0 6

@if not exist "%output%.whd" goto E
@if not exist "%output%.dat" goto E
copy /Y "%output%.whd" /B + "%output%.dat" /B "%output%"
del "%output%.whd"
del "%output%.dat"
:E
