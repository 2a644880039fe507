@echo off
rem A launcher of the user's own: it reads only %1 and %2, records them in
rem args.txt, and ends the run.
>args.txt echo 1=%1
>>args.txt echo 2=%2
copy /y __flag0 __flag1 >nul
