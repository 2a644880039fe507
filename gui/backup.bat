@echo off
rem The launcher script of mirtGUI, also usable by hand:
rem   backup.bat "FROM" "TO"
rem It runs the engine that lies beside this script (never a mirt found on
rem the search path) in restore mode, writes everything the engine and the
rem copier print, in UTF-8, then the engine's exit status, to __output.txt
rem in the current directory, and only then makes __flag1 from __flag0: its
rem appearance ends mirtGUI's wait.
rem
rem mirtGUI hands the two folders over in MIRTGUI_FROM and MIRTGUI_TO,
rem each already quoted as one argument of the engine's command line, and
rem this script prefers them to its arguments. They are read through
rem FOR /F, whose variables are put in after the line has been parsed and
rem are never expanded again: %, !, ^, &, ( and ) in a folder name reach
rem the engine as they are, also under interpreters that expand a %NAME%
rem inside a value a second time. mirtGUI also passes the folders as "FROM"
rem "TO", but as "" "" when a name holds % or !, which the interpreter
rem could turn into another folder's name.
rem Called by hand with arguments, the script quotes them the same way
rem itself (an assignment without outer quotes keeps the quoted value whole).
setlocal DisableDelayedExpansion
if defined MIRTGUI_FROM if defined MIRTGUI_TO goto run
if "%~1"=="" goto run
set "arg=%~1"
call :engine_argument
set MIRTGUI_FROM=%arg%
set "arg=%~2"
call :engine_argument
set MIRTGUI_TO=%arg%

:run
if not defined MIRTGUI_FROM goto usage
if not defined MIRTGUI_TO goto usage
rem The console's code page, to put back after the run: the number after
rem the colon of chcp's line (some languages end that line with a stop).
set "console_cp="
for /f "tokens=2 delims=:." %%P in ('chcp') do for /f %%N in ("%%P") do set "console_cp=%%N"
set "status="
rem SET lists every variable whose name begins with the text: only the
rem exact names count. The engine runs with the console in UTF-8, so that
rem its lines and xcopy's keep every name (a name outside the console's
rem code page would show as "?"); the engine then starts the log with a
rem UTF-8 mark for viewers. The code page is switched and put back within
rem this one line, since the interpreter reads each line of a script in the
rem code page of the moment, and after FOR /F has read the folders in the
rem console's own code page, the one mirtGUI checks them against. CALL
rem reads ERRORLEVEL once the engine has ended (E is no loop variable). The
rem IFs stand in brackets: Wine's interpreter runs no bracketed block of an
rem IF that follows DO directly.
for /f "tokens=1,* delims==" %%A in ('set MIRTGUI_FROM') do for /f "tokens=1,* delims==" %%C in ('set MIRTGUI_TO') do (if /i "%%A"=="MIRTGUI_FROM" if /i "%%C"=="MIRTGUI_TO" (chcp 65001 >nul 2>&1 & "%~dp0mirt.exe" %%B %%D restore >__output.txt 2>&1 & call set "status=%%ERRORLEVEL%%" & chcp %console_cp% >nul 2>&1))
rem The redirection first: a status digit before ">>" would name a handle.
>>__output.txt echo mirt exit status %status%
goto done

:usage
>__output.txt echo usage: backup.bat "FROM" "TO"
>>__output.txt echo mirt exit status 255

:done
copy /y __flag0 __flag1 >nul
if not exist __flag1 (>__flag1 echo end of run)
exit /b

rem arg, quoted for the engine's argument parser: a run of backslashes
rem before the closing quote is doubled, so that it parses back to itself
rem and does not escape the quote ("D:\" from the folder picker).
:engine_argument
set "tail="
:engine_argument_tail
if not defined arg goto engine_argument_quote
if not "%arg:~-1%"=="\" goto engine_argument_quote
set "arg=%arg:~0,-1%"
set "tail=%tail%\\"
goto engine_argument_tail
:engine_argument_quote
set arg="%arg%%tail%"
exit /b
