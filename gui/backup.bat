@echo off
rem The launcher script of mirtGUI, also usable by hand:
rem   backup.bat "FROM" "TO"
rem It runs the engine that lies beside this script (never a mirt found on
rem the search path) in restore mode, writes everything the engine and the
rem copier print, then the engine's exit status, to __output.txt in the
rem current directory, and only then makes __flag1 from __flag0: its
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
rem SET lists every variable whose name begins with the text: only the
rem exact names count.
for /f "tokens=1,* delims==" %%A in ('set MIRTGUI_FROM') do if /i "%%A"=="MIRTGUI_FROM" for /f "tokens=1,* delims==" %%C in ('set MIRTGUI_TO') do if /i "%%C"=="MIRTGUI_TO" "%~dp0mirt.exe" %%B %%D restore >__output.txt 2>&1
rem The redirection first: a status digit before ">>" would name a handle.
>>__output.txt echo mirt exit status %ERRORLEVEL%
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
