@set temp="temp$$$.wav"
@if exist %temp% del %temp%
@"%resamp%" %1 %temp% %2 %vel% %flag% %5 %6 %7 %8 %params%
@"%tool%" "%output%" %temp% %stp% %3 %env%
