@"%tool%" "%output%" %1 %5 %3 %env%
